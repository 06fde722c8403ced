#pragma once

#include "db/database.h"

// For work over many rows inside one transaction of a file register (an import): while it
// lives, the register's history triggers are this connection's own, which write each entry
// once and directly with the operation's names, rather than the register's, which a trigger of
// this connection then rewrites row by row. The register's own are back at End, which the work
// calls before it commits; should the work fail, they are back when this goes, and the
// transaction's rollback takes the change back anyway. No other program can write to the file
// meanwhile (the transaction holds its write lock), nor see it (it sees only what is
// committed). On a server, or without a history, it does nothing.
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
};
