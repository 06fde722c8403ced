#pragma once

#include "ruvo_program.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

#include <vector>

// The register on a server as another program on it reads and writes it, past ruvo: the
// seven columns of `dat`, rows in the order of the hidden key, dates as day numbers.
// Failures throw std::runtime_error with the server's words.

// Has ruvo make its register on the server `environment` names (RUVO_REGISTER), as any first
// connection of ruvo's makes it, here by an export on the command line; ruvo's words on failure.
std::optional<QString> MakeServerRegister(const QProcessEnvironment &environment);
std::vector<RegisterRow> ReadServerRegister(const QString &connection);
void AddServerRows(const QString &connection, const std::vector<RegisterRow> &rows);
