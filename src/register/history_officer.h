#pragma once

#include "db/database.h"

// The name this connection's changes are kept under in the history (`who`): the login role on
// a server, the desk's user name on a file.
QString HistoryOfficer(TDatabase &database);
