/*
 * Shared setup for the undo tests: each test gets a register of its own on one engine, and a
 * second connection as the colleague that writes to it from outside the program. The constructor
 * adds a `writes` table and a trigger on `dat` that adds one row to it for every row written,
 * whoever writes it. Save and Import change the register through the program's own connection,
 * under a change context or through the program's import. ColleagueAdds, Row, Writes,
 * HistoryEntries and ToolName use the colleague's connection, so every check reads what was
 * committed rather than what the program holds.
 */
#include "undo_register.h"

#include "db/bulk_statement.h"
#include "sysutils/datetime.h"
#include "transfer/register_import.h"

#include <QDate>
#include <QFile>

UndoRegister::UndoRegister() {
    if (GetParam() == TEngine::File) {
        // `writes` gets one row for each row of `dat` written, from any connection, so Writes()
        // counts rows, not statements.
        colleague.Exec(QStringLiteral("create table writes (n integer)"));
        for (const char *event : {"insert", "update", "delete"})
            colleague.Exec(QStringLiteral("create trigger count_%1 after %1 on dat begin insert into writes "
                                          "values (1); end")
                               .arg(QLatin1String(event)));
    } else {
        colleague.Exec(QStringLiteral("create table writes (n integer)"));
        // The server's trigger is per row too; the function returns null, which an AFTER trigger
        // ignores.
        colleague.Exec(QStringLiteral("create function count_write() returns trigger language plpgsql as "
                                      "$$ begin insert into writes values (1); return null; end $$"));
        colleague.Exec(QStringLiteral("create trigger count_writes after insert or update or delete on dat "
                                      "for each row execute function count_write()"));
    }
}

qint64 UndoRegister::Save(ChangeVia via, const QString &sql, const std::vector<Variant> &values) {
    TDatabase &database = *DefaultDatabase();
    // The context is made before the statement runs and lives until after it, so the statement
    // runs inside it; its Op() is returned for the undo calls.
    const ChangeContext context(database, via);
    TBulkStatement statement(database, sql);
    for (size_t i = 0; i < values.size(); ++i)
        statement.Bind(int(i), values[i]);
    statement.Run();
    return context.Op();
}

void UndoRegister::ColleagueAdds(const QString &taxNo, const QString &name, int daysAgo) {
    // Date().Value is a day count. A file stores it as it is, and a server adds it to 1899-12-30
    // to make a date.
    const qint64 day = qint64(Date().Value) - daysAgo;
    const QString date = GetParam() == TEngine::File ? QString::number(day)
                                                     : QStringLiteral("date '1899-12-30' + %1").arg(day);
    // Values are pasted into the SQL text, and gmts gets daysAgo itself: daysAgo 10 gives `|10|`
    // in Row's text.
    colleague.Exec(QStringLiteral("insert into dat (qysh,qymc,gmrq,gmts) values ('%1','%2',%3,%4)")
                       .arg(taxNo, name, date)
                       .arg(daysAgo));
}

QString UndoRegister::DaysAgoText(int daysAgo) {
    return QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate);
}

QString UndoRegister::Row(const QString &taxNo) {
    const QString date = GetParam() == TEngine::File ? QStringLiteral("date(gmrq + 2415018.5)")
                                                     : QStringLiteral("cast(gmrq as text)");
    const auto rows = colleague.Rows(
        QStringLiteral("select qysh,qymc,frxm,lxdh,%1,gmts,glry from dat where qysh='%2'").arg(date, taxNo));
    // A missing value becomes an empty field: an imported row with only a name reads
    // `91C000000000000|丙新|||||`.
    return rows.empty() ? QString() : rows.front().join(QLatin1Char('|'));
}

void UndoRegister::Import(const QByteArray &csv) {
    // Every Import writes over the same `in.csv`.
    const QString path = files.filePath(QStringLiteral("in.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();
    ImportOptions options;
    // The import gets the same day count the other helpers use as today.
    options.today = qint64(Date().Value);
    ImportRegister(*DefaultDatabase(), path, options);
}

qint64 UndoRegister::Writes() {
    return colleague.Scalar(QStringLiteral("select count(*) from writes")).toLongLong();
}

qint64 UndoRegister::HistoryEntries() {
    // Counts all history rows, whichever row or op they belong to.
    return colleague.Scalar(QStringLiteral("select count(*) from dat_history")).toLongLong();
}

QString UndoRegister::ToolName() {
    // A server keeps a tool's change under the session's user; a file keeps it under a fixed name.
    return GetParam() == TEngine::Server ? colleague.Scalar(QStringLiteral("select session_user"))
                                         : QStringLiteral("其他程序");
}
