#pragma once

#include <QString>

// The folder the program runs from, where its register lies: the executable's own.
// A form test builds the program in a temporary folder by naming it here first.
QString ProgramDirectory();
// An empty folder restores the executable's own.
void SetProgramDirectory(const QString &directory);
