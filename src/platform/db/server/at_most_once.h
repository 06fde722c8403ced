#pragma once

#include "db/statement_kind.h"

namespace db_detail {

// What became of a statement when its connection went away.
struct LostStatement {
    TStatementKind kind;
    bool sent;          // it went out on the connection, so the server may have run it
    bool inTransaction; // a transaction was open when it started
    bool sentAgain;     // this was already the attempt on a new connection
    bool givenUp;       // the program stopped waiting (the session is ending)
};

// What the caller is told of it. A write is done at most once: once it may have reached the
// server it is never sent again, and the caller hears that it is not known whether it was done.
enum class AfterLoss {
    SendAgain,       // on a new connection: no harm can come of it
    Unconfirmed,     // it may or may not have been done
    TransactionLost, // the open transaction went with the connection: only a rollback ends it
    Unreachable,     // not done, and a new connection would not help
};
AfterLoss OutcomeOf(const LostStatement &lost);

} // namespace db_detail
