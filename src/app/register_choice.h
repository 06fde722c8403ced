#pragma once

#include <QString>

// The server register chosen, as a libpq connection string or service name: RUVO_REGISTER in
// the environment, else `server=` in the settings file's [register] group. Empty: the file.
// Throws EDatabaseError when the settings file exists but cannot be read.
QString ChosenServerRegister();

// Makes the chosen register the database every query uses: the server's, else the register
// file, found in the working directory at the first statement.
void InstallRegisterDatabase();
