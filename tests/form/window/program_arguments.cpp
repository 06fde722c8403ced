/*
 * Keeps a fixed argument vector that the test main makes the application object with.
 * ScopedProgramArguments swaps the entries after the name. storage owns the strings the vector
 * points into, and count is shared with the application object by reference.
 */
#include "program_arguments.h"

#include <QCoreApplication>
#include <array>
#include <string>
#include <vector>

namespace {

// Eight slots hold the name plus up to seven arguments, and the extra slot keeps the terminating
// null.
constexpr int Capacity = 8;
int count = 1;
std::array<char *, Capacity + 1> vector{};
std::vector<std::string> storage;

} // namespace

int &ProgramArgumentCount() {
    return count;
}

char **ProgramArgumentVector(const char *programName) {
    // Static, so the name's buffer outlives the call and every later use of the vector.
    static std::string name = programName;
    vector[0] = name.data();
    return vector.data();
}

ScopedProgramArguments::ScopedProgramArguments(const QStringList &arguments) {
    storage.clear();
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    count = 1;
    // Pointers are taken only after storage is complete, since push_back can reallocate and move
    // the strings' buffers.
    for (std::string &argument : storage)
        if (count < Capacity) vector[count++] = argument.data();
    vector[count] = nullptr;
}

ScopedProgramArguments::~ScopedProgramArguments() {
    count = 1;
    vector[1] = nullptr;
    storage.clear();
}
