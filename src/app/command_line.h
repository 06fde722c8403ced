#pragma once

#include <optional>

// The two questions the command line can ask: "--help" or "--version" as the first
// argument prints the answer and gives the exit code, before anything of the program
// starts, so a running instance is never touched. Any other command line gives nullopt
// and the program starts ("1" narrows its window; every other argument is ignored).
std::optional<int> AnswerCommandLine(int argc, const char *const argv[]);
