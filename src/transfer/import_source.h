#pragma once

#include "transfer/record_source.h"

#include <QString>
#include <memory>

// A file to import, told by its first bytes rather than its name (a workbook renamed is still
// one): a delimited text's one table, or a workbook's sheets, each read as records.
class ImportSource {
  public:
    virtual ~ImportSource() = default;
    virtual bool IsWorkbook() const = 0;
    virtual int SheetCount() const = 0;
    virtual QString SheetName(int sheet) const = 0;
    // The sheet's records from its first row. Throws WorkbookError or CsvError.
    virtual std::unique_ptr<RecordSource> OpenSheet(int sheet) = 0;
};

// Throws ImportFailure when the file cannot be opened or is empty, WorkbookError when a
// workbook cannot be read.
std::unique_ptr<ImportSource> OpenImportSource(const QString &path);
