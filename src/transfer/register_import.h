#pragma once

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <functional>

// A line of the file left out of the register, and why.
struct RefusedLine {
    qint64 line = 0;
    QString reason;
};

struct ImportOptions {
    bool dryRun = false; // everything is checked and counted, nothing is kept
    qint64 today = 0;    // day number the day counts are reckoned from
    // Told of each refused line as it is met.
    std::function<void(const RefusedLine &)> refused;
    // Told of each line taken with a doubt the officer should look at (a check character).
    std::function<void(const RefusedLine &)> warned;
    // Told of the bytes read so far and the file's size; returning false cancels the import.
    std::function<bool(qint64 done, qint64 total)> progress;
};

struct ImportSummary {
    qint64 added = 0;
    qint64 updated = 0;
    qint64 unchanged = 0; // known rows the file would not change: left unwritten
    qint64 refused = 0;
    qint64 warned = 0; // lines taken with a warning
    QStringList unknownColumns;
    qint64 headerLine = 1; // the row the header was found on
    QString sheet;         // the sheet read, in a workbook of more than one
    bool dryRun = false;
    bool cancelled = false; // nothing was written
};

// The file could not be imported at all; nothing was written. The message says why.
struct ImportFailure {
    QString message;
};

// Merges a file (CSV, .xlsx or .xls, told by content) into the register in one transaction,
// as RegisterWrite writes each line; the header is found as FindHeader finds it and each line
// asked what RowRules ask. Refused lines are reported and the rest goes in. An engine failure
// rolls everything back and is thrown as EDatabaseError.
ImportSummary ImportRegister(TDatabase &database, const QString &path, const ImportOptions &options);

// The summary as the officer reads it, one fact per line.
QString ImportSummaryText(const ImportSummary &summary);
// A refused line as the officer reads it.
QString RefusedLineText(const RefusedLine &refused);
