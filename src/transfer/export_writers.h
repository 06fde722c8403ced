#pragma once

#include "transfer/export_rows.h"

#include <functional>

using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

// Each writes every row into `file` (a fresh file beside the export's place) and gives the
// rows written, or -1 when the progress callback cancelled; a failed write throws ExportFailure.
qint64 WriteCsvExport(const QString &file, ExportRows &rows, const ExportProgress &progress);
qint64 WriteXlsxExport(const QString &file, ExportRows &rows, const ExportProgress &progress);

// Rows between two progress reports.
inline constexpr qint64 kExportProgressEvery = 1000;
