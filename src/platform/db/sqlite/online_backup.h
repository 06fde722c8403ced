#pragma once

#include <QString>

// Copies the SQLite database at `source` into a new file `target` through the engine's online
// backup, which reads a consistent state even while another connection writes (a file copy
// of a live database may not). Throws EDatabaseError; a failed copy leaves no target.
void BackUpDatabaseFile(const QString &source, const QString &target);
