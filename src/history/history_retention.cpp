#include "history/history_retention.h"

#include "db/engine.h"
#include "history/keep_history.h"

void DropOldHistory(TDatabase &database, int days) {
    if (days < 1 || !HistoryKept(database)) return;
    try {
        if (database.Kind() == TDatabase::TKind::File) {
            // Entries are numbered in the order they were written: the old ones are the first, read
            // up to the first that stays, so no index on the time is needed.
            db_detail::Statement drop = database.Engine().Prepare(QStringLiteral(
                "delete from dat_history where id < coalesce((select id from dat_history where "
                "at >= strftime('%Y-%m-%d %H:%M:%S','now','localtime',?) order by id limit 1), "
                "(select max(id) + 1 from dat_history))"));
            drop.Bind(1, QStringLiteral("-%1 days").arg(days));
            drop.Run();
        } else {
            db_detail::Statement drop = database.Engine().Prepare(
                QStringLiteral("delete from dat_history where at < now() - make_interval(days => ?::integer)"));
            drop.Bind(1, qint64(days));
            drop.Run();
        }
    } catch (const EDatabaseError &) {
        // Kept a day longer: the next refresh tries again.
    }
}
