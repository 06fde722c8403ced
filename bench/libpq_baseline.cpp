/*
 * Wraps one libpq connection, preparing each distinct SQL text once under a generated name (b1,
 * b2, …) and running it with text parameters. Scalar and Numbers read the result and free it
 * themselves. Run hands its result to the caller, who frees it with Clear.
 */
#include "libpq_baseline.h"

#include <libpq-fe.h>
#include <stdexcept>

LibpqBaseline::LibpqBaseline(const QString &connection)
    : conn_(PQconnectdb(connection.toUtf8().constData())) {
    // On failure the connection is finished here before throwing, because the destructor does not
    // run for a constructor that throws.
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error(message);
    }
}

LibpqBaseline::~LibpqBaseline() {
    PQfinish(conn_);
}

pg_result *LibpqBaseline::Run(const char *sql, const std::vector<QByteArray> &values) {
    // The key is the text copied into a std::string, so equal SQL from different pointers reuses
    // one prepared statement.
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "b" + std::to_string(prepared_.size() + 1);
        PGresult *prepared = PQprepare(conn_, name.c_str(), sql, 0, nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (!ok) throw std::runtime_error(PQerrorMessage(conn_));
        found = prepared_.emplace(sql, name).first;
    }
    std::vector<const char *> pointers;
    pointers.reserve(values.size());
    for (const QByteArray &value : values)
        pointers.push_back(value.isNull() ? nullptr : value.constData());
    // Null lengths and formats, with a result format of 0, mean text parameters and text results.
    PGresult *result = PQexecPrepared(conn_, found->second.c_str(), int(pointers.size()), pointers.data(),
                                      nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        PQclear(result);
        throw std::runtime_error(PQerrorMessage(conn_));
    }
    return result;
}

long long LibpqBaseline::Scalar(const char *sql, const std::vector<QByteArray> &values) {
    PGresult *result = Run(sql, values);
    // Returns 0 when there are no rows. A NULL value reads as an empty string, which atoll also
    // turns into 0.
    const long long value = PQntuples(result) > 0 ? std::atoll(PQgetvalue(result, 0, 0)) : 0;
    PQclear(result);
    return value;
}

std::vector<long long> LibpqBaseline::Numbers(const char *sql, const std::vector<QByteArray> &values) {
    PGresult *result = Run(sql, values);
    std::vector<long long> numbers;
    const int rows = PQntuples(result);
    numbers.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row)
        numbers.push_back(std::atoll(PQgetvalue(result, row, 0)));
    PQclear(result);
    return numbers;
}

void LibpqBaseline::Clear(pg_result *result) {
    PQclear(result);
}
