/*
 * Wraps one libpq connection for tests. Run binds each parameter as UTF-8 text and executes the
 * statement. Checked turns any status other than command-OK or tuples-OK into a runtime_error that
 * carries the server's message, and the public methods build on these two. Each PGresult is freed
 * by the unique_ptr deleter when it leaves scope.
 */
#include "raw_connection.h"

#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

Result Run(PGconn *conn, const QString &sql, const QStringList &params) {
    std::vector<QByteArray> values;
    // Reserving room for every value means push_back never reallocates, which keeps the constData
    // pointers already taken into the vector valid.
    values.reserve(params.size());
    std::vector<const char *> pointers;
    for (const QString &p : params) {
        values.push_back(p.toUtf8());
        // A null QString becomes a null pointer, which libpq sends as SQL NULL; an empty but
        // non-null string is sent as ''.
        pointers.push_back(p.isNull() ? nullptr : values.back().constData());
    }
    return Result(PQexecParams(conn, sql.toUtf8().constData(), int(pointers.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0));
}

bool Succeeded(const PGresult *r) {
    const ExecStatusType status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

Result Checked(PGconn *conn, const QString &sql, const QStringList &params) {
    Result r = Run(conn, sql, params);
    if (!Succeeded(r.get())) throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(conn));
    return r;
}

} // namespace

RawConnection::RawConnection(const QString &connection)
    : conn_(PQconnectdb(connection.toUtf8().constData())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error("cannot connect to the test server: " + message);
    }
    // The no-op notice processor keeps server notices off stderr, where libpq prints them by
    // default.
    PQsetNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
}

RawConnection::~RawConnection() {
    PQfinish(conn_);
}

void RawConnection::Exec(const QString &sql, const QStringList &params) {
    Checked(conn_, sql, params);
}

std::optional<QString> RawConnection::Scalar(const QString &sql, const QStringList &params) {
    Result r = Checked(conn_, sql, params);
    if (PQntuples(r.get()) == 0 || PQnfields(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return std::nullopt;
    return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
}

qint64 RawConnection::Count(const QString &sql, const QStringList &params) {
    // The query becomes a subquery, so any select is counted by its rows; for example, "select 1
    // union select 2" gives 2. count(*) always yields one non-NULL row, so value() has something
    // to return.
    return Scalar(QStringLiteral("select count(*) from (%1) as counted").arg(sql), params)
        .value()
        .toLongLong();
}

QString RawConnection::ErrorCode(const QString &sql, const QStringList &params) {
    Result r = Run(conn_, sql, params);
    // Success gives an empty string, which a test compares against an expected code.
    if (Succeeded(r.get())) return {};
    const char *code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    return code ? QString::fromLatin1(code)
                : QString::fromUtf8(PQerrorMessage(conn_)); // no code: a lost connection
}

void RawConnection::Send(const QString &sql) {
    // Only the sending can fail here; errors from the statements themselves arrive later on the
    // busy connection.
    if (!PQsendQuery(conn_, sql.toUtf8().constData()))
        throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(conn_));
}
