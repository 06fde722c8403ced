#pragma once

#include "db/database.h"
#include "db/variant.h"

#include <QString>
#include <functional>
#include <vector>

// An update of a whole table written in steps of a few thousand rows by key, each step its
// own short transaction, so that another connection's write to one of its rows waits for one
// step at most. Where the engine has one writer at a time anyway (a file) it is one statement.
// One connection at a time runs it: another that finds it running does not wait.
// `update`'s markers :lo and :hi bound a step's keys ("rowid>:lo and rowid<=:hi"); its other
// markers take `values` by name, in the order the names first appear. `keys` gives the least and
// the greatest key (the table's own index answers it at once); the steps go from one to the other
// by a few thousand key values, so that a step is never a scan of its own for where it ends. Keys
// left unused by deletions only make some steps smaller.
// An interrupted run leaves the steps written, so the update must be one whose next run
// finishes the work (each row's new value depends on the row alone).
class TSteppedUpdate {
  public:
    // `work` names it for RunAlone: every connection running the same work uses the same name.
    TSteppedUpdate(TDatabase &database, QString work, QString keys, QString update,
                   std::vector<Variant> values);

    // Runs it; `manySteps` is told before the second step, when there is one. False, with
    // nothing written, when another connection is running the same update, or a transaction
    // of this connection's is open (the update is no part of it).
    bool RunAlone(const std::function<void()> &manySteps = {});
    qint64 RowsWritten() const { return written_; }
    int Steps() const { return steps_; }

  private:
    void RunSteps(const std::function<void()> &manySteps);

    TDatabase &database_;
    QString work_, keys_, update_;
    std::vector<Variant> values_;
    qint64 written_ = 0;
    int steps_ = 0;
};
