/*
 * Runs one prepared statement on the server connection, and holds the engine's side of libpq's
 * protocol. Start sends the bound text values inside Attempt. A statement without columns, or one
 * marked for few rows, is read whole with LastResult; any other goes into single-row mode and
 * becomes the engine's active_ statement, so each Step pulls one row. Results read early, by
 * SetAside or after a failure, wait in ahead_ and are served before the connection is read. End
 * drains what remains, asking the server to cancel after a batch of rows, and clears active_.
 * Check tells a lost connection (Lost) from a failed statement (EDatabaseError).
 */
#include "db/server/server_statement.h"

#include "db/server/server_errors.h"
#include "db/server/server_values.h"
#include "db/server/server_wait.h"

#include <cstdlib>

namespace db_detail {

namespace {

// Rows a statement ended early reads off before it asks the server to stop sending.
constexpr int kRowsBeforeCancel = 256;

} // namespace

// Empty queries and single-row results count as success too, because in single-row mode each row
// arrives as PGRES_SINGLE_TUPLE.
bool Succeeded(const PGresult *result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ||
           status == PGRES_EMPTY_QUERY;
}

// --- one statement

void ServerStatement::Bind(int index, const Variant &value) {
    // Parameters are numbered from 1: with three values, index 0 or 4 throws, and index 3 fills
    // values_[2].
    if (index < 1 || index > int(values_.size()))
        throw EDatabaseError(QStringLiteral("Parameter %1 is not in the statement").arg(index));
    values_[size_t(index - 1)] = ServerText(value);
}

qint64 ServerStatement::Int64(int column) const {
    return std::strtoll(PQgetvalue(current_, currentRow_, Place(column)), nullptr, 10);
}

Variant ServerStatement::Value(int column, TFieldType type) const {
    const int place = Place(column);
    if (PQgetisnull(current_, currentRow_, place)) return {};
    return ServerValue(PQgetvalue(current_, currentRow_, place), PQgetlength(current_, currentRow_, place),
                       prepared_->types.at(size_t(place)), type);
}

void ServerStatement::ReadAhead() {
    // Reads every remaining result off the connection into ahead_, so the connection is free while
    // the rows stay for later Steps.
    while (PGresult *result = engine_->NextResult())
        ahead_.emplace_back(result);
}

void ServerStatement::Send(const std::vector<const char *> &values) {
    if (!PQsendQueryPrepared(engine_->conn_, prepared_->name.constData(), int(values.size()), values.data(),
                             nullptr, nullptr, 0))
        engine_->Check(nullptr);
    engine_->sent_ = true;
}

void ServerStatement::Start() {
    engine_->Attempt(kind_, [&] {
        ahead_.clear();
        // A statement prepared on an earlier connection no longer exists on the server, so it is
        // prepared again on the present one.
        if (prepared_->connection != engine_->generation_) prepared_ = engine_->Prepared(key_);
        std::vector<const char *> values;
        for (const auto &value : values_)
            values.push_back(value ? value->constData() : nullptr);
        if (prepared_->columns.empty() || fewRows_) {
            Send(values);
            Result result(engine_->LastResult());
            engine_->Check(result.get());
            engine_->Finished(result.get());
            // Only a result carrying rows is kept for StepWhole; a command leaves state_ Idle,
            // which Step takes as finished.
            if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
                whole_ = std::move(result);
                currentRow_ = -1;
                state_ = State::Whole;
            }
            return;
        }
        Send(values);
        // This must come after the send and before the first result is read, as libpq requires.
        PQsetSingleRowMode(engine_->conn_);
        engine_->active_ = this;
        state_ = State::Reading;
        Result first(engine_->NextResult());
        // The first result failed, so the rest is drained to free the connection before Check
        // throws.
        if (!Succeeded(first.get())) {
            ReadAhead();
            engine_->active_ = nullptr;
            state_ = State::Idle;
            engine_->Check(first.get());
        }
        ahead_.push_back(std::move(first));
    });
}

Result ServerStatement::NextResult() {
    if (!ahead_.empty()) {
        Result result = std::move(ahead_.front());
        ahead_.pop_front();
        return result;
    }
    // This statement was set aside or ended, so nothing more of it is on the connection.
    if (engine_->active_ != this) return nullptr;
    return Result(engine_->NextResult());
}

bool ServerStatement::StepWhole() {
    current_ = whole_.get();
    if (++currentRow_ < PQntuples(current_)) return true;
    End();
    return false;
}

bool ServerStatement::Step() {
    row_.reset();
    current_ = nullptr;
    if (state_ == State::Whole) return StepWhole();
    if (state_ == State::Lost) {
        state_ = State::Idle;
        throw EDatabaseError(LostMessage(QString::fromUtf8(PQerrorMessage(engine_->conn_))),
                             TDbErrorCause::Unreachable);
    }
    if (state_ == State::Idle) {
        Start();
        if (state_ == State::Idle) return false; // a statement that gives no rows has run
        if (state_ == State::Whole) return StepWhole();
    }
    Result result = NextResult();
    if (result && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) {
        row_ = std::move(result);
        current_ = row_.get();
        currentRow_ = 0;
        return true;
    }
    End();
    if (!result) return false;
    try {
        engine_->Check(result.get());
    } catch (const ServerEngine::Lost &lost) {
        // Rows were given already: running it again could give them twice.
        throw EDatabaseError(LostMessage(lost.message), TDbErrorCause::Unreachable);
    }
    engine_->Finished(result.get());
    return false;
}

void ServerStatement::End() {
    row_.reset();
    whole_.reset();
    current_ = nullptr;
    if (state_ == State::Whole) state_ = State::Idle;
    if (state_ == State::Reading && engine_->active_ == this) {
        PGconn *conn = engine_->conn_;
        int rows = 0;
        while (PGresult *result = engine_->NextResult()) {
            // The final command result still carries the count of rows written.
            if (PQresultStatus(result) != PGRES_SINGLE_TUPLE) engine_->Finished(result);
            PQclear(result);
            // After 256 rows still coming, the server is asked once to stop; the loop keeps
            // draining whatever was sent before the cancel took effect.
            if (++rows == kRowsBeforeCancel) {
                if (PGcancel *cancel = PQgetCancel(conn)) {
                    char error[256];
                    PQcancel(cancel, error, sizeof error);
                    PQfreeCancel(cancel);
                }
            }
        }
        engine_->active_ = nullptr;
        // Notices that came with the rows: the socket has nothing more to say of them.
        engine_->notices_.Collect();
    }
    for (const Result &result : ahead_)
        if (PQresultStatus(result.get()) != PGRES_SINGLE_TUPLE) engine_->Finished(result.get());
    ahead_.clear();
    if (state_ == State::Reading) state_ = State::Idle;
}

// --- the engine's side of the protocol

PGresult *ServerEngine::NextResult() {
    // A wait that gave up is recorded in givenUp_ for the present attempt.
    if (!AwaitResult(conn_)) givenUp_ = true;
    return PQgetResult(conn_);
}

PGresult *ServerEngine::LastResult() {
    PGresult *last = nullptr;
    while (PGresult *result = NextResult()) {
        PQclear(last);
        last = result;
        // A failed statement ends the string: its error is the answer, as PQexec gives it.
        if (!Succeeded(result) && PQstatus(conn_) == CONNECTION_OK) {
            while (PGresult *rest = NextResult())
                PQclear(rest);
            break;
        }
    }
    return last;
}

PGresult *ServerEngine::Run(const QByteArray &sql) {
    // Returns null when the text could not even be sent; sent_ records that it went out.
    if (!PQsendQuery(conn_, sql.constData())) return nullptr;
    sent_ = true;
    return LastResult();
}

void ServerEngine::SetAside(ServerStatement *except) {
    if (!active_ || active_ == except) return;
    active_->ReadAhead();
    active_ = nullptr;
}

void ServerEngine::Check(PGresult *result) {
    if (result && Succeeded(result)) return;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = QString::fromUtf8(primary ? primary : PQerrorMessage(conn_)).trimmed();
    // A failure with the connection gone is thrown as Lost rather than EDatabaseError, so callers
    // can tell a lost connection from a refused statement.
    if (PQstatus(conn_) != CONNECTION_OK) throw Lost{message};
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // The SQLSTATE picks the cause: 23505 maps to Duplicate, and any code in class 08 maps to
    // Unreachable.
    throw EDatabaseError(message, CauseOfSqlState(QByteArray(state)));
}

void ServerEngine::Finished(PGresult *result) {
    // A command status such as "INSERT 0 3" sets changes_ to 3 through PQcmdTuples; other commands
    // leave changes_ as it was.
    static const char *const writes[] = {"INSERT", "UPDATE", "DELETE", "MERGE"};
    const QByteArray status(PQcmdStatus(result));
    for (const char *write : writes)
        if (status.startsWith(write)) changes_ = QByteArray(PQcmdTuples(result)).toLongLong();
}

} // namespace db_detail
