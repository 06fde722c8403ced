#pragma once

#include "ruvo_program.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

#include <vector>

// The register on a server as another program on it reads and writes it, past ruvo: the
// seven columns of `dat`, rows in the order of the hidden key, dates as day numbers.
// Failures throw std::runtime_error with the server's words.

// The environment that has ruvo keep its register on the server `connection` names.
QProcessEnvironment RegisterOn(const QString &connection);

// ruvo's register made on that server as ruvo's first connection makes it (here by an export
// on the command line, in `session`'s environment), then `rows` added; ruvo's words when the
// register could not be made.
std::optional<QString> MakeServerRegister(const XSession &session, const QString &connection,
                                          const std::vector<RegisterRow> &rows);
std::vector<RegisterRow> ReadServerRegister(const QString &connection);
void AddServerRows(const QString &connection, const std::vector<RegisterRow> &rows);
