#pragma once

#include "db/database.h"

// How long entries are kept when `[history] days=` says nothing usable.
inline constexpr int kDefaultHistoryDays = 400;

// Drops the entries older than `days` days (the desk's clock on a file, the server's on a
// server). Never fails: a connection that may not delete them, or a history not kept, leaves
// them for another time.
void DropOldHistory(TDatabase &database, int days);
