/*
 * Runs one throwaway PostgreSQL server for the benchmarks, started on first use, and creates
 * register databases on it. EmptyServerRegister creates a database and lets the data layer lay
 * down its schema, and Load streams generated rows into it with COPY. GeneratedServerRegister and
 * CopyOfServerRegister each cache one loaded database or template per size; the latter clones its
 * template under a new name on every call. DropServerRegister and StopBenchServer tear down copies
 * and the server itself.
 */
#include "server_register.h"

#include "generated_register.h"
#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/throwaway_server.h"
#include "sysutils/datetime.h"

#include <libpq-fe.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<ThrowawayServer> &Holder() {
    static std::unique_ptr<ThrowawayServer> server;
    return server;
}

ThrowawayServer *Server() {
    std::unique_ptr<ThrowawayServer> &server = Holder();
    // Started only once per process; once StopBenchServer empties the holder, a later call would
    // start a new server.
    if (!server) {
        server = std::make_unique<ThrowawayServer>();
        server->Start();
    }
    return server.get();
}

QByteArray CopyDate(qint64 day) {
    // Turns a day number into ISO date text for COPY, by way of TDateTime.
    return TDateTime(double(day)).ToDate().toString(Qt::ISODate).toLatin1();
}

void Load(const QString &connection, int rows) {
    RawConnection conn(connection);
    PGresult *started = PQexec(conn.Handle(), "COPY dat (qysh,qymc,frxm,lxdh,gmrq,gmts,glry) FROM STDIN");
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying) throw std::runtime_error(PQerrorMessage(conn.Handle()));
    const qint64 today = qint64(Date().Value);
    QByteArray chunk;
    auto send = [&] {
        if (PQputCopyData(conn.Handle(), chunk.constData(), int(chunk.size())) != 1)
            throw std::runtime_error(PQerrorMessage(conn.Handle()));
        chunk.clear();
    };
    for (int i = 0; i < rows; ++i) {
        const GeneratedRow row = GenerateRow(i, today);
        // One text line per row, tab-separated, in the column order named in the COPY statement.
        chunk += row.taxNo + '\t' + row.name + '\t' + row.person + '\t' + row.phone + '\t';
        if (row.dated)
            chunk += CopyDate(row.day) + '\t' + QByteArray::number(row.dayCount);
        else
            chunk += "\\N\t\\N";
        chunk += '\t' + row.officer + '\n';
        // The buffer is sent once it passes 1 MiB (1048576 bytes), keeping memory flat whatever
        // the row count; the final send flushes the remainder.
        if (chunk.size() > (1 << 20)) send();
    }
    send();
    if (PQputCopyEnd(conn.Handle(), nullptr) != 1) throw std::runtime_error(PQerrorMessage(conn.Handle()));
    PGresult *result = PQgetResult(conn.Handle());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // libpq needs every result read until it returns null before the connection accepts another
    // command, so the rest are drained even after the first is checked.
    while ((result = PQgetResult(conn.Handle())))
        PQclear(result);
    if (!ok) throw std::runtime_error(PQerrorMessage(conn.Handle()));
    conn.Exec(QStringLiteral("VACUUM ANALYZE dat")); // as a server that has been running a while
}

} // namespace

QString EmptyServerRegister(const QString &name) {
    // The new database does not exist yet, so the CREATE runs on a connection to the postgres
    // database.
    RawConnection(Server()->Connection(QStringLiteral("postgres")))
        .Exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    const QString connection = Server()->Connection(name);
    MakeServerRegisterDatabase(connection)->Connect(); // the program's own schema
    return connection;
}

QString GeneratedServerRegister(int rows) {
    static std::map<int, QString> made;
    // made[rows] inserts an empty string the first time, which marks that size as not yet loaded.
    QString &connection = made[rows];
    if (connection.isEmpty()) {
        connection = EmptyServerRegister(QStringLiteral("register_%1").arg(rows));
        Load(connection, rows);
        RawConnection(connection).Exec(QStringLiteral("TRUNCATE dat_history")); // no history of the rows loaded
    }
    return connection;
}

QString CopyOfServerRegister(const QString &name, int rows) {
    static std::map<int, QString> templates;
    QString &templateName = templates[rows];
    if (templateName.isEmpty()) {
        templateName = QStringLiteral("template_%1").arg(rows);
        const QString connection = EmptyServerRegister(templateName);
        Load(connection, rows);
        // Rows a register holds from before: no history of their own.
        RawConnection(connection).Exec(QStringLiteral("TRUNCATE dat_history"));
    }
    // Drops any earlier copy of that name first, so the CREATE below does not fail on an existing
    // database.
    DropServerRegister(name);
    RawConnection(Server()->Connection(QStringLiteral("postgres")))
        .Exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateName));
    return Server()->Connection(name);
}

QString WithoutHistory(const QString &connection) {
    RawConnection raw(connection);
    // The triggers go first and the table last, since the triggers depend on the function.
    for (const char *sql : {"DROP TRIGGER dat_history_inserted ON dat", "DROP TRIGGER dat_history_updated ON dat",
                            "DROP TRIGGER dat_history_deleted ON dat", "DROP FUNCTION ruvo_dat_history()",
                            "DROP TABLE dat_history"})
        raw.Exec(QString::fromLatin1(sql));
    return connection;
}

void DropServerRegister(const QString &name) {
    RawConnection(Server()->Connection(QStringLiteral("postgres")))
        .Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

void StopBenchServer() {
    Holder().reset();
}
