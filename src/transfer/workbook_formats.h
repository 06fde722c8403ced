#pragma once

#include "transfer/workbook_reader.h"

// The readers of each format, in this process; OpenWorkbook guards them. Throw WorkbookError.
std::unique_ptr<Workbook> OpenXlsxHere(const QString &path);
std::unique_ptr<Workbook> OpenXlsHere(const QString &path);
