#pragma once

#include "db/database.h"

// The name this connection's changes are kept under in the history (`who`): the login role on
// a server, the desk's user name on a file. Empty where the history is not kept.
QString HistoryOfficer(TDatabase &database);
