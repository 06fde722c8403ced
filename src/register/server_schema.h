#pragma once

#include "db/database.h"

#include <memory>

// The notice a server register sends after each statement that changed rows of `dat`, naming
// their keys (or "*" for many).
inline constexpr char kRegisterChannel[] = "ruvo_dat";

// The table `dat` on a server, with its hidden key, indexes and change notice, made in one
// transaction; nothing is left behind when any of it is refused.
void CreateServerSchema(TDatabase &database);

// The register on the server `connection` names (a libpq connection string or service name).
// At each connection: a missing `dat` is created when the role may create it, otherwise
// refused with the reason; a `dat` without the hidden key is refused and never changed.
std::shared_ptr<TDatabase> MakeServerRegisterDatabase(const QString &connection);
