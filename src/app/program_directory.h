#pragma once

#include <QString>

// The folder the program runs from: the executable's own.
// A form test builds the program in a temporary folder by naming it here first.
QString ProgramDirectory();
// An empty folder restores the executable's own.
void SetProgramDirectory(const QString &directory);

// The per-user data folder: $XDG_DATA_HOME/ruvo, by default ~/.local/share/ruvo.
QString UserDataDirectory();
// Where the register lives: the program's folder when it holds dat.sqlite (a folder
// carried with the program), otherwise the per-user data folder.
QString RegisterDirectory();
// The register's folder, made (for its user alone) when missing.
QString MakeRegisterDirectory();
