#pragma once

#include "db/database.h"

#include <QString>
#include <optional>

// Makes the register keep its history, at each connection: a register made before gains the
// table and its triggers where the connection may make them; a history table that is damaged
// has its file triggers taken away, so that saves go on without it. Never fails: what keeps
// the history from being kept is said once, through HistoryOffNotice. Called by the
// register's connect hook.
void KeepHistory(TDatabase &database);

// Whether the changes of the register's current connection are being kept.
bool HistoryKept(TDatabase &database);

// Why the history is not kept, in the officer's words, the first time it is asked for that
// register; none after that, and none while it is kept.
std::optional<QString> HistoryOffNotice(TDatabase &database);
