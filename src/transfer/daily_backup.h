#pragma once

#include <QDate>
#include <QString>

class TDatabase;

// The folder beside the register that holds its daily copies.
inline constexpr char kBackupFolder[] = "backups";
inline constexpr int kBackupsKept = 30;

// Copies the register at `registerPath` into backups/dat-YYYY-MM-DD.sqlite beside it, once a
// day (a copy of `today` already there is kept), and removes all but the newest `keep` copies
// (names of real dates only; never the copy just made). The folder is the user's alone (0700),
// and so are the copies (0600).
// Gives the copy made, or the empty text when today's existed. Throws EDatabaseError or
// std::runtime_error with the reason.
QString BackUpRegisterDaily(const QString &registerPath, const QDate &today, int keep = kBackupsKept);

// The day's backup of the register the program opened, at start and at each new day before
// that day's refresh: a failure is told on standard error and never stops the program.
void BackUpRegisterToday(TDatabase *database);
