#pragma once

#include "db/database.h"

#include <QString>
#include <functional>

// The file could not be written; nothing was left behind. The message says why.
struct ExportFailure {
    QString message;
};

// Writes the register into `path` as the grid shows it: the alert view's order, the grid's
// titles and columns, then the telephone. A name ending in .xlsx gives a workbook coloured
// as the grid is; .csv gives UTF-8 text with a byte-order mark. The file is written beside
// its place and renamed into it, so a failure leaves no part of one. `progress` is told of
// the rows written and the rows in all; returning false cancels, leaving nothing.
// Gives the rows written, -1 when cancelled; throws ExportFailure, or EDatabaseError when the register fails.
qint64 ExportRegister(TDatabase &database, const QString &path,
                      const std::function<bool(qint64 done, qint64 total)> &progress = {});

// Whether a file name names a format the export writes.
bool IsExportFileName(const QString &path);
