#include "history/bulk_history.h"

#include "db/engine.h"
#include "history/history_schema.h"
#include "history/keep_history.h"
#include "sysutils/exceptions.h"

BulkHistory::BulkHistory(TDatabase &database) : database_(database) {
    if (database.Kind() != TDatabase::TKind::File || !HistoryKept(database)) return;
    db_detail::Statement last =
        database.Engine().Prepare(QStringLiteral("select coalesce(max(id), 0) from dat_history"));
    lastBefore_ = last.Step() ? last.Int64(0) : 0;
    last.Reset();
    // A trigger fired by the entries' own writing costs every statement: only the three that
    // write them stay.
    database.ExecDirect(QStringLiteral("DROP TRIGGER IF EXISTS dat_history_dated;"
                                       "DROP TRIGGER IF EXISTS temp.ruvo_change_named;"));
    swapped_ = true;
}

void BulkHistory::End() {
    if (!swapped_) return;
    db_detail::Statement name = database_.Engine().Prepare(QStringLiteral(
        "update dat_history set (at,who,via,op)=(select coalesce(c.at, strftime('%Y-%m-%d %H:%M:%S','now',"
        "'localtime')), c.who, c.via, coalesce(c.op, -dat_history.id) from temp.ruvo_change c) where id>?"));
    name.Bind(1, lastBefore_);
    name.Run();
    database_.ExecDirect(FileHistoryTriggers() + QString::fromLatin1(kFileChangeContext));
    swapped_ = false;
}

BulkHistory::~BulkHistory() {
    try {
        End();
    } catch (const EDatabaseError &) {
        // The transaction is rolled back, the triggers' change with it.
    }
}
