#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks for. The window starts only for no argument or "1"; every other
// command line is a mode that ends by itself, or a mistake refused before anything is read,
// written or started, so a running instance is never touched by either.
struct CommandLine {
    enum class Mode { Window, Help, Version, Import, Export, History, Invalid };
    Mode mode = Mode::Window;
    bool narrowed = false; // Window: "1" starts it narrowed into the tray
    QString file;          // Import, Export
    bool dryRun = false;   // Import
    QString taxNo;         // History: one enterprise's, or empty for the whole register's
    QString problem;       // Invalid: what was wrong, for the officer
};

// Reads the arguments after the program's name. `--import FILE`, `--import=FILE`,
// `--export FILE`, `--export=FILE`; `--dry-run` before or after an import's file;
// `--history [TAXNO]`, `--history=TAXNO`.
CommandLine ReadCommandLine(const QStringList &arguments);

// The usage as the help begins it, and as a mistaken command line is told it.
QString CommandLineUsage();

// Answers a command line that is not the window's: help, version, a refused one (usage on
// standard error, code 2), an import or an export. Gives the exit code, or nothing when the
// window is to start.
std::optional<int> AnswerCommandLine(int argc, char *argv[]);
