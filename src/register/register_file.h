#pragma once

#include "db/database.h"

#include <memory>

// The register's file name, resolved in the working directory when the first statement runs.
inline constexpr char kRegisterFileName[] = "dat.sqlite";

// The table `dat` with its indexes, as a new register gets it.
void CreateRegisterSchema(TDatabase &database);

// The register database at `path`: created whole with the schema when the file does not
// exist or is empty; a file that is not a SQLite database, or holds no table `dat`, refused
// with an EDatabaseError and left as it was. A writable register made before the exact-text
// or the officer index gets them, and nothing else.
std::shared_ptr<TDatabase> MakeRegisterDatabase(const QString &path = QString::fromLatin1(kRegisterFileName));
