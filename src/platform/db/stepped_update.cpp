#include "db/stepped_update.h"

#include "db/bulk_statement.h"
#include "db/engine.h"
#include "db/statement_text.h"

#include <limits>

TSteppedUpdate::TSteppedUpdate(TDatabase &database, QString work, QString keyStep, QString update,
                               std::vector<Variant> values)
    : database_(database), work_(std::move(work)), keyStep_(std::move(keyStep)), update_(std::move(update)),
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
    if (rows <= 0) {
        step(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        return;
    }
    TBulkStatement next(database_, keyStep_);
    for (qint64 from = std::numeric_limits<qint64>::min();;) {
        next.Bind(0, from);
        next.Bind(1, qint64(rows));
        const bool found = next.Next();
        const Variant last = found ? next.Value(0, TFieldType::ftInteger) : Variant();
        next.Reset();
        const qint64 *to = std::get_if<qint64>(&last);
        if (!to) return;
        if (steps_ == 1 && manySteps) manySteps();
        step(from, *to);
        from = *to;
    }
}
