#pragma once

#include "db/database.h"

#include <QString>
#include <optional>

// The columns of an exported register, left to right: the grid's, then the telephone.
inline constexpr int kExportColumns = 7;
inline constexpr int kExportDateColumn = 3;
inline constexpr int kExportDayCountColumn = 4;
// The titles in the grid's words, UTF-8.
extern const char *const kExportTitles[kExportColumns];

// One register row in the exported columns' order. The date and the day count are kept as
// numbers when the register holds numbers there; anything else stays text.
struct ExportRow {
    QString text[kExportColumns];
    std::optional<qint64> day;      // purchase date as a day number
    std::optional<qint64> dayCount; // stored day count
};

// A date of the register as the export writes it: yyyy-MM-dd, which a spreadsheet opening a CSV
// reads as a date with its default options (and a slashed one as a text).
QString ExportDateText(qint64 day);

// Walks the register in the alert view's order (by purchase date).
class ExportRows {
  public:
    explicit ExportRows(TDatabase &database);
    ~ExportRows();
    qint64 Total() const { return total_; }
    bool Next(ExportRow &row);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
    qint64 total_ = 0;
};
