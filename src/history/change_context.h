#pragma once

#include "db/database.h"

#include <QtGlobal>
#include <memory>

namespace db_detail {
class Engine;
}

// What made a change of the register, as its history names it ("other" is another program).
enum class ChangeVia { Entry, Grid, Import, Undo };

// While it lives, the changes this program makes to `dat` through `database` are kept in the
// history as made by `via`, under one operation id; after it, the connection's writes are the
// grid's again (the grid's own moves post its edits). It never fails: a register whose history
// is not kept simply gets no context, and one that cannot be reached now gets it on the
// connection made next (the write itself reports what is wrong). Contexts nest; the inner one
// names the changes made while it lives.
class ChangeContext {
  public:
    ChangeContext(TDatabase &database, ChangeVia via);
    ~ChangeContext();
    ChangeContext(const ChangeContext &) = delete;
    ChangeContext &operator=(const ChangeContext &) = delete;

    // The id the history entries of this operation carry.
    qint64 Op() const { return op_; }

  private:
    TDatabase &database_;
    std::weak_ptr<db_detail::Engine> engine_; // the connection the context was set on
    qint64 op_;
    bool set_ = false;
    bool single_ = false; // one write: on a server it ends the operation itself
    int uncaught_ = 0;
    QString outerVia_;
    qint64 outerOp_ = 0;
};

// The word a via is stored as.
QString ChangeViaName(ChangeVia via);
