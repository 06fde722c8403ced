/*
 * Runs a whole-table update as a series of key-range steps under the engine's run-alone guard.
 * RunAlone resets the counters and hands RunSteps to the engine, which binds :lo and :hi for each
 * step and the other markers from the given values, adding up rows written and steps taken.
 */
#include "db/stepped_update.h"

#include "db/bulk_statement.h"
#include "db/engine.h"
#include "db/statement_text.h"

#include <algorithm>
#include <limits>

TSteppedUpdate::TSteppedUpdate(TDatabase &database, QString work, QString keys, QString update,
                               std::vector<Variant> values)
    : database_(database), work_(std::move(work)), keys_(std::move(keys)), update_(std::move(update)),
      values_(std::move(values)) {}

bool TSteppedUpdate::RunAlone(const std::function<void()> &manySteps) {
    if (database_.InTransaction()) return false;
    written_ = 0;
    steps_ = 0;
    return database_.Engine().RunAlone(work_, [&] { RunSteps(manySteps); });
}

void TSteppedUpdate::RunSteps(const std::function<void()> &manySteps) {
    const int rows = database_.Engine().RowsPerWriteStep();
    TBulkStatement update(database_, update_);
    // Markers bind by name: a name used twice is one value.
    const QStringList markers = db_detail::ParseParamMarkers(update_).paramNames;
    // named holds each other marker name once, in order of first appearance, and its index picks
    // the value: for markers [rate, lo, hi, rate] it is [rate], so both rate markers take
    // values_[0].
    QStringList named;
    for (const QString &name : markers)
        if (name != QLatin1String("lo") && name != QLatin1String("hi") && !named.contains(name))
            named << name;
    auto step = [&](qint64 from, qint64 to) {
        for (int i = 0; i < markers.size(); ++i) {
            const QString &name = markers[i];
            update.Bind(i, name == QLatin1String("lo")   ? Variant(from)
                           : name == QLatin1String("hi") ? Variant(to)
                                                         : values_.at(size_t(named.indexOf(name))));
        }
        update.Run();
        written_ += update.RowsWritten();
        ++steps_;
    };
    // An engine with no step size gets a single step spanning every key.
    if (rows <= 0) {
        step(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        return;
    }
    TBulkStatement keys(database_, keys_, TStatementKind::Read);
    if (!keys.Next()) return;
    const Variant least = keys.Value(0, TFieldType::ftInteger), greatest = keys.Value(1, TFieldType::ftInteger);
    keys.Reset();
    const qint64 *first = std::get_if<qint64>(&least), *last = std::get_if<qint64>(&greatest);
    if (!first || !last) return; // an empty table
    // from starts one below the least key so that rowid > :lo takes it in. For keys 1 to 10000 at
    // 4000 rows a step: (0,4000], (4000,8000], (8000,10000].
    for (qint64 from = *first - 1; from < *last; from += rows) {
        // steps_ is 1 only just before the second step, so manySteps is told at most once.
        if (steps_ == 1 && manySteps) manySteps();
        step(from, std::min(from + rows, *last));
    }
}
