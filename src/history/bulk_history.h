#pragma once

#include "db/database.h"

// For work over many rows inside one transaction of a file register (an import): while it
// lives, only the register's triggers that write the entries stay, none fired by the entries
// themselves row by row (the one that names them with this program's names, the one that
// stamps their time); at End the entries written meanwhile get the operation's names and time
// in one statement, and those triggers are back. The work calls End before it commits; should the work fail, they are back
// when this goes, and the transaction's rollback takes the change back anyway. No other
// program can write to the file meanwhile (the transaction holds its write lock), so every entry
// written meanwhile is the work's, nor see it (it sees only what is committed). On a server, or
// without a history, it does nothing.
class BulkHistory {
  public:
    explicit BulkHistory(TDatabase &database);
    ~BulkHistory();
    BulkHistory(const BulkHistory &) = delete;
    BulkHistory &operator=(const BulkHistory &) = delete;

    // Puts the register's own triggers back; throws EDatabaseError (the work is then not to be
    // committed).
    void End();

  private:
    TDatabase &database_;
    bool swapped_ = false;
    qint64 lastBefore_ = 0; // the last entry written before
};
