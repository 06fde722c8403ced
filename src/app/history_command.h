#pragma once

#include "app/command_line.h"

#include <optional>

// `ruvo --history [TAXNO]`, `ruvo --history=TAXNO`: the command line read when it asks for the
// history, nothing when it does not. The option stands alone, with one tax number at most.
std::optional<CommandLine> ReadHistoryCommandLine(const QStringList &arguments);

// Prints the register's history (the whole register's, or one enterprise's) as CSV on standard
// output, oldest first, without a window and without touching a running instance. Gives the
// exit code: 0 printed (a header alone when there is nothing to print), 1 nothing could be.
int RunHistoryCommand(const CommandLine &line, int argc, char *argv[]);
