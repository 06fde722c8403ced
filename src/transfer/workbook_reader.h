#pragma once

#include "transfer/record_source.h"

#include <QString>
#include <memory>

// The first sheet of a workbook, its rows as records (rows with nothing in them are left out):
// .xlsx read through libzip with the sheet's XML streamed a piece at a time (the shared
// strings are held), .xls through FreeXL. Throw WorkbookError when the file is not one.
std::unique_ptr<RecordSource> OpenXlsx(const QString &path);
std::unique_ptr<RecordSource> OpenXls(const QString &path);
