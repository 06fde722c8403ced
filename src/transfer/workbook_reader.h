#pragma once

#include "transfer/record_source.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

// One cell of a workbook's sheet as the import reads it.
struct WorkbookCell {
    enum class Kind { Empty, Text, Number, Date, Boolean, Error };
    Kind kind = Kind::Empty;
    // As the import has always read cells: a text as it is, a date as yyyy/M/d, a number as
    // NumberCellText writes it, a boolean TRUE or FALSE, an error as the sheet writes it (#N/A).
    std::string text;
    // What the cell's number format shows, where that differs from `text`: a number in a
    // zero-padded format (000000000000000 shows 023456789012345). Empty otherwise.
    std::string shown;
    bool formula = false; // the value is a formula's saved result

    const std::string &ShownText() const { return shown.empty() ? text : shown; }
};

// One row of a sheet: its cells by column (a column with nothing in it an Empty cell).
struct WorkbookRow {
    qint64 line = 0; // the sheet's row number, from 1
    std::vector<WorkbookCell> cells;
    // The row's texts passed RecordSource::kMaxRecordBytes: the rest of it was dropped while
    // reading, and the row is to be refused by its line.
    bool tooLong = false;
};

// A sheet's rows in order, rows with nothing in them left out. Next throws WorkbookError when
// the sheet turns out broken part way.
class WorkbookSheet {
  public:
    virtual ~WorkbookSheet() = default;
    virtual bool Next(WorkbookRow &row) = 0;
    // How far the reading has come, in units of TotalWork(), for progress.
    virtual qint64 WorkDone() const = 0;
    virtual qint64 TotalWork() const = 0;
};

// A workbook's sheets (worksheets only: chart sheets are not counted).
class Workbook {
  public:
    virtual ~Workbook() = default;
    virtual int SheetCount() const = 0;
    virtual QString SheetName(int index) const = 0;
    // Throws WorkbookError.
    virtual std::unique_ptr<WorkbookSheet> OpenSheet(int index) = 0;
};

// A workbook told by its first bytes (a zip package is an .xlsx, a compound file an .xls).
// Throw WorkbookError when the file is neither or cannot be read. Every failure of reading,
// memory run out included, ends as a WorkbookError, never as an abort.
//
// .xlsx: libzip and QXmlStreamReader, a piece at a time, with the shared strings held; read
// in a child process of bounded memory and time, since both libraries are not ours.
// .xls: a compound-file and BIFF8 reader of our own, bounds-checked at every read.
std::unique_ptr<Workbook> OpenWorkbook(const QString &path);
std::unique_ptr<Workbook> OpenXlsxWorkbook(const QString &path);
std::unique_ptr<Workbook> OpenXlsWorkbook(const QString &path);
