#pragma once

// What a statement does to the register, as the code that writes it knows. A server engine
// decides by it what a statement whose answer a lost connection took becomes: sent again on a
// new connection, or reported as not known to be done. The text is never guessed at.
enum class TStatementKind {
    Read,     // changes nothing (a select, a begin, a setting): sent again when its answer is lost
    Write,    // may have changed the register once sent: never sent twice
    Commit,   // ends a transaction, making its writes stand
    Rollback, // ends a transaction, undoing it: a lost connection has done that already
};
