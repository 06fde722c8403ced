/*
 * Wraps a raw sqlite3 connection with a cache of prepared statements keyed by their SQL text, so
 * each statement is compiled once and handed back reset on every Statement call.
 */
#include "sqlite_baseline.h"

#include <sqlite3.h>
#include <stdexcept>

SqliteBaseline::SqliteBaseline(const QString &path) {
    // Without SQLITE_OPEN_CREATE the file must already exist.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
}

SqliteBaseline::~SqliteBaseline() {
    for (auto &entry : statements_)
        sqlite3_finalize(entry.second);
    sqlite3_close(db_);
}

sqlite3_stmt *SqliteBaseline::Statement(const char *sql) {
    // A new key inserts a null pointer, and that null is what triggers the first prepare.
    sqlite3_stmt *&stmt = statements_[sql];
    if (!stmt && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return stmt;
}

long long SqliteBaseline::Scalar(sqlite3_stmt *stmt) {
    if (sqlite3_step(stmt) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
    const long long value = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt); // an unfinished read would keep other writers out
    return value;
}

void SqliteBaseline::Run(sqlite3_stmt *stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    // Run leaves the statement finished; callers reset it before stepping it again.
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}
