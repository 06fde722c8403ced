#include "db/server/at_most_once.h"

#include "db/server/server_engine.h"
#include "db/server/server_errors.h"
#include "db/server/server_wait.h"

#include <libpq-fe.h>

namespace db_detail {

AfterLoss OutcomeOf(const LostStatement &lost) {
    // A commit's lost answer leaves the whole transaction unknown; a write outside one, itself.
    const bool mayHaveChanged =
        lost.kind == TStatementKind::Commit || (lost.kind == TStatementKind::Write && !lost.inTransaction);
    if (lost.sent && mayHaveChanged) return AfterLoss::Unconfirmed;
    // Inside a transaction its earlier work is gone with the connection.
    if (lost.inTransaction) return AfterLoss::TransactionLost;
    if (lost.sentAgain || lost.givenUp) return AfterLoss::Unreachable;
    // A write that never went out, or a statement that changes nothing.
    return AfterLoss::SendAgain;
}

void ServerEngine::Attempt(TStatementKind kind, const std::function<void()> &call) {
    // Asked from an event that came while the connection waits for another statement's answer:
    // that one has the connection, and this one is given up without a word.
    if (ServerWaitInProgress()) throw EAbort();
    SetAside();
    if (transactionLost_)
        throw EDatabaseError(LostMessage(QString::fromUtf8(PQerrorMessage(conn_))),
                             TDbErrorCause::Unreachable);
    // What the server said while nobody listened (it ended the connection) is read first, so
    // that a connection already gone is made again before anything is sent on it.
    if (PQstatus(conn_) == CONNECTION_OK && !active_) PQconsumeInput(conn_);
    const bool inTransaction = InTransaction();
    for (int attempt = 0;; ++attempt) {
        sent_ = givenUp_ = false;
        try {
            if (PQstatus(conn_) != CONNECTION_OK) {
                if (inTransaction) throw Lost{QString::fromUtf8(PQerrorMessage(conn_))};
                Reconnect();
            }
            call();
            inTransaction_ = InTransaction();
            notices_.Collect();
            return;
        } catch (const Lost &lost) {
            switch (OutcomeOf({kind, sent_, inTransaction, attempt > 0, givenUp_})) {
            case AfterLoss::SendAgain:
                continue;
            case AfterLoss::Unconfirmed:
                transactionLost_ = inTransaction_ = false;
                throw EDatabaseError(LostMessage(lost.message), TDbErrorCause::Unconfirmed);
            case AfterLoss::TransactionLost:
                transactionLost_ = true;
                [[fallthrough]];
            case AfterLoss::Unreachable:
                throw EDatabaseError(LostMessage(lost.message), TDbErrorCause::Unreachable);
            }
        }
    }
}

} // namespace db_detail
