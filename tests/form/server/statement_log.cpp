#include "statement_log.h"

#include "server_program.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

StatementLog::StatementLog(RawConnection &admin, const QString &database)
    : admin_(admin), file_(ServerSocketFolder() + QStringLiteral("/server.log")) {
    // The database's own name is the test's, never data.
    admin_.Exec(QStringLiteral("alter database %1 set log_statement = 'all'").arg(database));
    Mark();
}

void StatementLog::Mark() {
    mark_ = QFile(file_).size();
}

QStringList StatementLog::SinceMark() {
    // The server writes each statement before it runs it: one that ran is in the file now.
    QSet<QString> theirs;
    const QString own = admin_.Scalar(QStringLiteral("select pg_backend_pid()::text")).value_or(QString());
    QFile log(file_);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(mark_))
        return {QStringLiteral("(the server's log cannot be read)")};
    const QStringList pids =
        admin_
            .Scalar(QStringLiteral("select string_agg(pid::text, ',') from pg_stat_activity "
                                   "where datname = current_database()"))
            .value_or(QString())
            .split(QLatin1Char(','));
    for (const QString &pid : pids)
        if (pid != own) theirs.insert(pid);
    // "<time> [<pid>] LOG:  statement: <text>" (simple protocol) or "... LOG:  execute <name>: <text>".
    static const QRegularExpression line(
        QStringLiteral("\\[(\\d+)\\] LOG:  (?:statement|execute [^:]*): (.*)$"));
    QStringList statements;
    while (!log.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(log.readLine()).trimmed());
        if (m.hasMatch() && theirs.contains(m.captured(1))) statements << m.captured(2);
    }
    return statements;
}
