#pragma once

// Until the history's storage lands: the shape its change context has.
#include "db/database.h"

enum class ChangeVia { Entry, Grid, Import, Undo };
class ChangeContext {
  public:
    ChangeContext(TDatabase &, ChangeVia) {}
    qint64 Op() const { return 0; }
};
bool HistoryKept(TDatabase &database);
