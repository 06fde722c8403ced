#pragma once

#include "sysutils/exceptions.h"

#include <QByteArray>

namespace db_detail {

// The cause a server's SQLSTATE stands for, in the terms the officer is told.
TDbErrorCause CauseOfSqlState(const QByteArray &state);

// The cause of a failed login from libpq's verbose message, by the SQLSTATE it names: the
// server answered and refused (role, password, access rule: class 28; no such database), or
// it could not be reached at all.
TDbErrorCause CauseOfFailedConnection(const QString &message, bool neededPassword);

// What the officer is told of a connection lost during a statement, with libpq's own words.
QString LostMessage(const QString &detail);

} // namespace db_detail
