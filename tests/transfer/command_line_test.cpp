/*
 * Holds a table of command lines, each with the mode it must be read as and, for a valid line, the
 * expected file, dry-run and narrowed values. Each row goes through ReadAsMode from the shared
 * test support, and the fields are compared only when that call gives back a line.
 */
#include "app/command_line.h"
#include "support/command_line_case.h"

#include <gtest/gtest.h>

namespace {

using Mode = CommandLine::Mode;

// The fields after mode default to an empty file and false flags, so refused rows give only the
// arguments and Mode::Invalid.
struct Case {
    QStringList arguments;
    Mode mode;
    QString file = {};
    bool dryRun = false;
    bool narrowed = false;
};

// GoogleTest calls PrintTo to show a parameter, so a failure names the arguments of its row.
void PrintTo(const Case &c, std::ostream *os) {
    PrintArguments(c.arguments, os);
}

class CommandLines : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLines, AreReadAsTheirModeOrRefused) {
    const Case &c = GetParam();
    const auto line = ReadAsMode(c.arguments, c.mode);
    // Without a line there is nothing more to compare, and the row ends here.
    if (!line) return;
    EXPECT_EQ(line->file, c.file);
    EXPECT_EQ(line->dryRun, c.dryRun);
    EXPECT_EQ(line->narrowed, c.narrowed);
}

// A lone 1 opens the window narrowed, while 2, two numbers, or a number with an option are
// refused. An option's file may follow = or come as the next word, even one starting with a dash,
// and --dry-run is accepted only once and only with --import, on either side of it.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        Case{{}, Mode::Window},
        Case{{"1"}, Mode::Window, {}, false, true},
        Case{{"--help"}, Mode::Help},
        Case{{"--version"}, Mode::Version},
        Case{{"--import", "f.csv"}, Mode::Import, "f.csv"},
        Case{{"--import", "f.csv", "--dry-run"}, Mode::Import, "f.csv", true},
        Case{{"--dry-run", "--import", "f.csv"}, Mode::Import, "f.csv", true},
        Case{{"--import=f.csv"}, Mode::Import, "f.csv"},
        Case{{"--import=f.csv", "--dry-run"}, Mode::Import, "f.csv", true},
        Case{{"--import", "-n.csv"}, Mode::Import, "-n.csv"}, // the word after the option is its file
        Case{{"--export", "r.xlsx"}, Mode::Export, "r.xlsx"},
        Case{{"--export=r.csv"}, Mode::Export, "r.csv"},
        // Mistyped options and stray words: refused, never taken for something else.
        Case{{"--import", "f.csv", "--dryrun"}, Mode::Invalid},
        Case{{"--import", "f.csv", "-n"}, Mode::Invalid},
        Case{{"--import", "f.csv", "--dry-rnu"}, Mode::Invalid},
        Case{{"--import", "f.csv", "--dry-run=yes"}, Mode::Invalid},
        Case{{"--import", "f.csv", "--dry-run", "--dry-run"}, Mode::Invalid},
        Case{{"--import", "f.csv", "g.csv"}, Mode::Invalid},
        Case{{"--import"}, Mode::Invalid},
        Case{{"--import="}, Mode::Invalid},
        Case{{"--import", "f.csv", "--export", "r.csv"}, Mode::Invalid},
        Case{{"--export", "r.csv", "--dry-run"}, Mode::Invalid},
        Case{{"--dry-run"}, Mode::Invalid},
        Case{{"--imports", "f.csv"}, Mode::Invalid},
        Case{{"--IMPORT", "f.csv"}, Mode::Invalid},
        Case{{"1", "2"}, Mode::Invalid},
        Case{{"1", "--version"}, Mode::Invalid},
        Case{{"2"}, Mode::Invalid},
        Case{{"-v"}, Mode::Invalid},
        Case{{"--versions"}, Mode::Invalid},
        Case{{"--help", "--import", "f.csv"}, Mode::Invalid},
        Case{{"--HELP"}, Mode::Invalid},
        Case{{""}, Mode::Invalid}));

} // namespace
