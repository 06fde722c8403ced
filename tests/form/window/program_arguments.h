#pragma once

#include <QStringList>

// The command line the application object was made with, beyond the program's name:
// what ParamStr reads. Set while this lives; none afterwards.
class ScopedProgramArguments {
  public:
    explicit ScopedProgramArguments(const QStringList &arguments);
    ~ScopedProgramArguments();
    ScopedProgramArguments(const ScopedProgramArguments &) = delete;
    ScopedProgramArguments &operator=(const ScopedProgramArguments &) = delete;
};

// For the test main: the argument count and vector to make the application object with.
// Qt keeps reading the same count and vector, so the arguments can change afterwards.
int &ProgramArgumentCount();
char **ProgramArgumentVector(const char *programName);
