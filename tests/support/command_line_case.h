#pragma once

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <ostream>

// A case of a table of command lines, named in a failure by the arguments as typed.
inline void PrintArguments(const QStringList &arguments, std::ostream *os) {
    *os << '[' << arguments.join(QLatin1Char(' ')).toStdString() << ']';
}

// `arguments` read as the command line and checked to be of `mode`; a refused line must say why.
// The line when `mode` is one that runs, for the case to check what else it read.
inline std::optional<CommandLine> ReadAsMode(const QStringList &arguments, CommandLine::Mode mode) {
    CommandLine line = ReadCommandLine(arguments);
    EXPECT_EQ(line.mode, mode) << line.problem.toStdString();
    if (mode == CommandLine::Mode::Invalid) {
        EXPECT_FALSE(line.problem.isEmpty());
        return std::nullopt;
    }
    return line;
}
