#include "history/bulk_history.h"

#include "db/engine.h"
#include "history/history_schema.h"
#include "history/keep_history.h"
#include "sysutils/exceptions.h"

namespace {

constexpr char kDropOwn[] = R"(
DROP TRIGGER IF EXISTS temp.ruvo_bulk_inserted;
DROP TRIGGER IF EXISTS temp.ruvo_bulk_updated;
DROP TRIGGER IF EXISTS temp.ruvo_bulk_deleted;
)";

} // namespace

BulkHistory::BulkHistory(TDatabase &database) : database_(database) {
    if (database.Kind() != TDatabase::TKind::File || !HistoryKept(database)) return;
    // Each trigger on the path of an entry costs every statement that fires it: none but the
    // three that write the entry stays.
    db_detail::Statement last = database.Engine().Prepare(QStringLiteral("select coalesce(max(id), 0) from dat_history"));
    lastBefore_ = last.Step() ? last.Int64(0) : 0;
    last.Reset();
    database.ExecDirect(QString::fromLatin1(kFileHistoryDropTriggers) +
                        QStringLiteral("DROP TRIGGER IF EXISTS temp.ruvo_change_named;") + FileRowTriggers(true));
    swapped_ = true;
}

void BulkHistory::End() {
    if (!swapped_) return;
    database_.ExecDirect(QString::fromLatin1(kDropOwn));
    db_detail::Statement name = database_.Engine().Prepare(QStringLiteral(
        "update dat_history set (at,who,via,op)=(select coalesce(c.at, strftime('%Y-%m-%d %H:%M:%S','now',"
        "'localtime')), c.who, c.via, coalesce(c.op, -dat_history.id) from temp.ruvo_change c) where id>?"));
    name.Bind(1, lastBefore_);
    name.Run();
    database_.ExecDirect(FileHistoryTriggers() +
                         QString::fromLatin1(kFileChangeContext));
    swapped_ = false;
}

BulkHistory::~BulkHistory() {
    try {
        End();
    } catch (const EDatabaseError &) {
        // The transaction is rolled back, the triggers' change with it.
    }
}
