#pragma once

#include "db/bulk_statement.h"
#include "transfer/import_row.h"

// The import's one way of writing to the register. A row whose tax number the register holds
// (letter case ignored) takes the file's non-empty columns, keeping its own spelling of the
// number, its purchase date never moving backwards; a new tax number is appended; every touched
// row's day count is reckoned from today; a row the file would not change is not written.
class RegisterWrite {
  public:
    enum class Outcome { Added, Updated, Unchanged };

    RegisterWrite(TDatabase &database, qint64 today);

    // The register's width of a text column in GBK bytes, 0 for no limit.
    int Width(ImportColumn column) const { return width_[int(column)]; }
    // The stored spelling of a number the file wrote without its leading zeros ("12345678901234"
    // for a stored "012345678901234"), as a spreadsheet leaves a number it took for a quantity.
    std::optional<QString> StoredWithLeadingZeros(const QString &taxNo);
    Outcome Write(const ImportRow &row);

  private:
    bool Unchanged(const ImportRow &row) const;
    void BindColumns(TBulkStatement &statement, const ImportRow &row);

    qint64 today_;
    bool keyed_; // the register refuses a second row of a tax number, letter case ignored
    bool anyLeadingZero_ = false; // some stored tax number starts with 0
    TBulkStatement lookup_, insert_, update_;
    int width_[int(ImportColumn::Count)] = {};
};
