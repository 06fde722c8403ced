/*
 * Runs SQL on the register outside the data layer, through a RawConnection on the server or a
 * sqlite3 handle on the file; every method branches on whether server_ was set. Failure executes
 * statements for effect and Exec turns its text into an exception, while Rows is the one reader
 * and Scalar takes its first cell.
 */
#include "other_program.h"

#include "support/raw_connection.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>

OtherProgram::OtherProgram(TEngine engine, const QString &target, bool create) : engine_(engine) {
    if (engine == TEngine::Server) {
        server_ = std::make_unique<RawConnection>(target);
        return;
    }
    // Without `create` a missing file makes the open fail rather than creating an empty register.
    if (sqlite3_open_v2(target.toUtf8().constData(), &file_, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the register file");
    // Waits up to 5000 ms on a lock held by another connection instead of failing at once as busy.
    sqlite3_busy_timeout(file_, 5000);
}

OtherProgram::~OtherProgram() {
    if (file_) sqlite3_close(file_);
}

void OtherProgram::Exec(const QString &sql) {
    const QString failure = Failure(sql);
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

QString OtherProgram::Failure(const QString &sql) {
    if (server_) return server_->ErrorCode(sql);
    char *error = nullptr;
    if (sqlite3_exec(file_, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK) return {};
    const QString text = QString::fromUtf8(error);
    sqlite3_free(error);
    // A failed statement always yields non-empty text, so Exec throws even when SQLite gave no
    // message.
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

// The server counts the trigger function's calls in the transaction; the file's plan of the
// statement holds a trigger's program.
bool OtherProgram::ReachesTheHistory(const QString &update) {
    if (!server_) {
        // Column 1 of EXPLAIN output is the opcode; a Program step runs a trigger's subprogram.
        for (const QStringList &step : Rows(QStringLiteral("explain ") + update))
            if (step.at(1) == QLatin1String("Program")) return true;
        return false;
    }
    return HistoryCalls(update) > 0;
}

int OtherProgram::HistoryCalls(const QString &update) {
    // One round trip: the transaction opens, PL function calls are counted in it, the update runs,
    // and Rows reads the last statement's result, which is the call count, or 0 when there were
    // none.
    const QString calls =
        Scalar(QStringLiteral("begin; set local track_functions='pl'; %1; "
                              "select coalesce(pg_stat_get_xact_function_calls('ruvo_dat_history'::regproc), 0)")
                   .arg(update));
    // Undoes the update, so the counted run leaves nothing behind.
    Exec(QStringLiteral("rollback"));
    return calls.toInt();
}

std::vector<QStringList> OtherProgram::Rows(const QString &sql) {
    std::vector<QStringList> rows;
    if (server_) {
        PGresult *result = PQexec(server_->Handle(), sql.toUtf8().constData());
        // Only a statement that returns rows passes; a command without rows throws here, so such
        // commands belong in Exec.
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(message);
        }
        for (int r = 0; r < PQntuples(result); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(result); ++c)
                row << QString::fromUtf8(PQgetvalue(result, r, c));
            rows.push_back(row);
        }
        PQclear(result);
        return rows;
    }
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement of `sql` is prepared.
    if (sqlite3_prepare_v2(file_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(file_));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            row << (text ? QString::fromUtf8(text) : QString());
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

QString OtherProgram::Scalar(const QString &sql) {
    const std::vector<QStringList> rows = Rows(sql);
    // No row or no column gives a null QString.
    return rows.empty() || rows[0].isEmpty() ? QString() : rows[0][0];
}
