/*
 * Sets up and inspects a register held on a PostgreSQL server. RegisterOn points ruvo at it
 * through RUVO_REGISTER. MakeServerRegister has ruvo itself make the register by running an
 * export, then adds rows. ReadServerRegister reads the rows back as RegisterRows. Dates cross as
 * day numbers, converted on the server by date arithmetic against 1899-12-30, so rows compare with
 * those of the SQLite helpers.
 */
#include "server_register.h"

#include "support/raw_connection.h"

#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

namespace {

// Day numbers count from 1899-12-30, as the register's dates do.
const QString kDayZero = QStringLiteral("date '1899-12-30'");

QString Text(const std::optional<QString> &value) {
    return value ? *value : QString();
}

QString Number(const std::optional<qint64> &value) {
    return value ? QString::number(*value) : QString();
}

std::optional<QString> TextAt(const PGresult *result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::nullopt;
    return QString::fromUtf8(PQgetvalue(result, row, column));
}

std::optional<qint64> NumberAt(const PGresult *result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::nullopt;
    return QByteArray(PQgetvalue(result, row, column)).toLongLong();
}

} // namespace

QProcessEnvironment RegisterOn(const QString &connection) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("RUVO_REGISTER"), connection);
    return environment;
}

std::optional<QString> MakeServerRegister(const XSession &session, const QString &connection,
                                          const std::vector<RegisterRow> &rows) {
    QTemporaryDir folder;
    QProcess ruvo;
    // Runs with the desktop's environment plus the register's connection, as the program itself
    // will later run.
    QProcessEnvironment environment = session.Environment();
    environment.insert(RegisterOn(connection));
    ruvo.setProcessEnvironment(environment);
    ruvo.setProcessChannelMode(QProcess::MergedChannels);
    // Runs straight from the build; the exported file in the throwaway folder is never read.
    ruvo.start(QStringLiteral(RUVO_EXE),
               {QStringLiteral("--export"), folder.filePath(QStringLiteral("empty.csv"))});
    // A timeout, a crash or a nonzero exit returns the program's output as the failure; success
    // returns nullopt.
    if (!ruvo.waitForFinished(waitMs) || ruvo.exitStatus() != QProcess::NormalExit || ruvo.exitCode() != 0)
        return QStringLiteral("ruvo --export did not make the register: ") +
               QString::fromUtf8(ruvo.readAll());
    AddServerRows(connection, rows);
    return std::nullopt;
}

std::vector<RegisterRow> ReadServerRegister(const QString &connection) {
    RawConnection server(connection);
    const QString select =
        QStringLiteral("select qysh, qymc, frxm, lxdh, gmrq - %1, gmts, glry from dat order by id")
            .arg(kDayZero);
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(server.Handle(), select.toUtf8().constData()), &PQclear);
    // A failed query throws rather than returning an empty list, so an unreadable register is
    // never read as having no rows.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("cannot read the register: ") + PQerrorMessage(server.Handle()));
    std::vector<RegisterRow> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r)
        rows.push_back({TextAt(result.get(), r, 0), TextAt(result.get(), r, 1), TextAt(result.get(), r, 2),
                        TextAt(result.get(), r, 3), NumberAt(result.get(), r, 4),
                        NumberAt(result.get(), r, 5), TextAt(result.get(), r, 6)});
    return rows;
}

void AddServerRows(const QString &connection, const std::vector<RegisterRow> &rows) {
    RawConnection server(connection);
    const QString insert = QStringLiteral("insert into dat (qysh, qymc, frxm, lxdh, gmrq, gmts, glry) "
                                          "values ($1, $2, $3, $4, %1 + $5::integer, $6::integer, $7)")
                               .arg(kDayZero);
    for (const RegisterRow &row : rows)
        server.Exec(insert, {Text(row.qysh), Text(row.qymc), Text(row.frxm), Text(row.lxdh), Number(row.gmrq),
                             Number(row.gmts), Text(row.glry)});
}
