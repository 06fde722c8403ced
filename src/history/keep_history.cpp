#include "history/keep_history.h"

#include "db/engine.h"
#include "history/history_connection.h"
#include "history/history_schema.h"

#include <QStringList>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kStandingVia = QStringLiteral("grid");

const QString kNoRightText = QStringLiteral(
    "登录的角色无权为登记簿建立修改记录：这次的修改不会留下记录，其他一切照常。"
    "请数据库管理员用有权的角色打开一次本程序。");
const QString kNotNowText =
    QStringLiteral("登记簿的修改记录这次没能建立：这次的修改不会留下记录，保存照常，下次打开时再试。");
const QString kDamagedText =
    QStringLiteral("登记簿的修改记录表 dat_history 已损坏，修改记录已停用：保存照常，但修改不再留下记录。");

// The column names as a list in the statement's text (fixed names, no data).
QString QuotedColumns() {
    QStringList quoted;
    for (const QString &name : QString::fromLatin1(kHistoryColumns).split(QLatin1Char(',')))
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

qint64 Count(db_detail::Engine &engine, const QString &sql) {
    db_detail::Statement stmt = engine.Prepare(sql, TStatementKind::Read);
    const qint64 count = stmt.Step() ? stmt.Int64(0) : 0;
    stmt.Reset();
    return count;
}

constexpr char kTriggerNames[] = "('dat_history_inserted','dat_history_updated','dat_history_deleted')";
constexpr char kFileTriggerNames[] =
    "('dat_history_inserted','dat_history_updated','dat_history_deleted','dat_history_dated')";

// The desk's user, as the history names the changes made on it.
QString DeskUser() {
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("其他程序") : user;
}

struct Found {
    bool table = false;
    bool whole = false; // every column there
    bool triggers = false;
    // The update's trigger is this version's: on a file it leaves a change of the day count
    // alone; on a server it is written a statement at a time.
    bool current = false;
};

Found LookAtFile(TDatabase &database) {
    db_detail::Engine &engine = database.Engine();
    Found found;
    found.table = engine.HasTable(QStringLiteral("dat_history"));
    found.whole = Count(engine, QStringLiteral("select count(*) from pragma_table_info('dat_history') where name in (%1)")
                                    .arg(QuotedColumns())) == kHistoryColumnCount;
    found.triggers = Count(engine, QStringLiteral("select count(*) from sqlite_master where type='trigger' "
                                                  "and name in %1")
                                       .arg(QLatin1String(kFileTriggerNames))) == 4;
    found.current = Count(engine, QStringLiteral("select count(*) from sqlite_master where type='trigger' and "
                                                 "name='dat_history_updated' and sql like '%AFTER UPDATE OF %'")) == 1;
    return found;
}

Found LookAtServer(TDatabase &database) {
    db_detail::Engine &engine = database.Engine();
    Found found;
    found.table = engine.HasTable(QStringLiteral("dat_history"));
    found.whole = Count(engine, QStringLiteral("select count(*) from pg_attribute where "
                                               "attrelid=to_regclass('dat_history') and attnum>0 and "
                                               "not attisdropped and attname in (%1)")
                                    .arg(QuotedColumns())) == kHistoryColumnCount;
    found.triggers = Count(engine, QStringLiteral("select count(*) from pg_trigger where tgrelid=to_regclass('dat') "
                                                  "and tgname in %1")
                                       .arg(QLatin1String(kTriggerNames))) == 3;
    found.current = Count(engine, QStringLiteral("select count(*) from pg_trigger where tgrelid=to_regclass('dat') "
                                                 "and tgname='dat_history_updated' and tgtype & 1 = 0")) == 1;
    return found;
}

// A trigger of a file that writes to a table gone or damaged fails every save: it goes.
void KeepFileHistory(TDatabase &database, HistoryConnection &connection) {
    Found found = LookAtFile(database);
    if (database.Writable()) {
        if (!found.table) {
            if (database.TryExecDirect(QString::fromUtf8(kFileHistorySchema) +
                                       FileHistoryTriggers()))
                found = LookAtFile(database);
        } else if (!found.whole) {
            database.TryExecDirect(QString::fromLatin1(kFileHistoryDropTriggers));
            connection.offReason = kDamagedText;
            return;
        } else if (!(found.triggers && found.current) && database.TryExecDirect(FileHistoryTriggers())) {
            found = LookAtFile(database);
        }
        if (!(found.whole && found.triggers)) {
            connection.offReason = kNotNowText;
            return;
        }
    } else if (!(found.whole && found.triggers)) {
        return; // nothing is saved to a file that cannot be written: nothing to say either
    }
    // Every statement that fires the history's triggers keeps a statement journal; in memory
    // it costs a copy, in a temporary file a write. Set before the connection's own table is
    // made, since changing it empties the temporary schema.
    database.ExecDirect(QStringLiteral("PRAGMA temp_store=MEMORY"));
    database.ExecDirect(QString::fromLatin1(kFileChangeContext));
    db_detail::Statement clear = database.Engine().Prepare(QStringLiteral("delete from temp.ruvo_change"), TStatementKind::Write);
    clear.Run();
    db_detail::Statement standing =
        database.Engine().Prepare(QStringLiteral("insert into temp.ruvo_change values (?, ?, null, null)"),
                                   TStatementKind::Write);
    standing.Bind(1, DeskUser());
    standing.Bind(2, kStandingVia);
    standing.Run();
    connection.via = kStandingVia;
    connection.kept = true;
}

// The owner of `dat` may make the history; a failure of the owner's was a passing lock.
bool OwnsRegister(TDatabase &database) {
    return Count(database.Engine(), QStringLiteral("select count(*) from pg_class where oid=to_regclass('dat') "
                                                   "and pg_has_role(relowner, 'USAGE')")) > 0;
}

void KeepServerHistory(TDatabase &database, HistoryConnection &connection) {
    Found found = LookAtServer(database);
    // Triggers of an earlier shape are replaced when this role may; until then they keep it.
    if (!found.table || !found.triggers || !found.current) {
        if (!database.TryExecDirect(QString::fromUtf8(kServerHistorySchema))) {
            found = LookAtServer(database); // another officer's program may have made it meanwhile
            if (!found.table || !found.triggers) {
                connection.offReason = OwnsRegister(database) ? kNotNowText : kNoRightText;
                return;
            }
        }
        found = LookAtServer(database);
    }
    if (!found.whole) {
        connection.offReason = kDamagedText; // the triggers pass over it; nothing to take away
        return;
    }
    connection.kept = true;
    ApplyChangeContext(database, kStandingVia, 0);
}

} // namespace

void KeepHistory(TDatabase &database) {
    HistoryConnection &connection = LearnHistoryConnection(database);
    try {
        if (database.Kind() == TDatabase::TKind::File)
            KeepFileHistory(database, connection);
        else
            KeepServerHistory(database, connection);
    } catch (const EDatabaseError &error) {
        connection.kept = false;
        // A register another program holds at this moment says so itself, when it is written.
        if (connection.offReason.isEmpty() && error.Cause() != TDbErrorCause::Locked)
            connection.offReason = kNotNowText;
    }
}

bool HistoryKept(TDatabase &database) {
    try {
        database.Connect();
    } catch (const EDatabaseError &) {
        return false;
    }
    const HistoryConnection *connection = CurrentHistoryConnection(database);
    return connection && connection->kept;
}

std::optional<QString> HistoryOffNotice(TDatabase &database) {
    HistoryConnection *connection = CurrentHistoryConnection(database);
    if (!connection || connection->kept || connection->told || connection->offReason.isEmpty()) return {};
    connection->told = true;
    return connection->offReason;
}
