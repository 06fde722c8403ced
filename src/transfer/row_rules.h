#pragma once

#include "transfer/import_row.h"
#include "transfer/record_source.h"

#include <QHash>
#include <QStringList>
#include <optional>

class RegisterWrite;

// What the import asks of each line of a file before the register takes it. Each rule has a
// name of its own in row_rules.cpp and gives the reason a line is refused, in the officer's
// words; a warning lets the line in and tells of it.
class RowRules {
  public:
    RowRules(const ImportHeader &header, RegisterWrite &register_, qint64 today);

    // A line with nothing in it for the register: empty cells, a formula's empty result, or
    // only a serial number, as a template's unused rows hold.
    bool IsBlank(const CsvRecord &record) const;
    // Reads the record into `row`; the reason it is refused, or nothing when it may go in,
    // with what the officer should look at in `warnings`.
    std::optional<QString> Check(const CsvRecord &record, ImportRow &row, QStringList &warnings);

  private:
    using Rule = std::optional<QString> (RowRules::*)(const ImportRow &);
    static const Rule kRules[];

    void Read(const CsvRecord &record, ImportRow &row) const;
    std::optional<QString> NoTaxNumber(const ImportRow &row);
    std::optional<QString> TaxNumberAsSpreadsheetNumber(const ImportRow &row);
    std::optional<QString> TaxNumberRoundedBySpreadsheet(const ImportRow &row);
    std::optional<QString> TaxNumberTooShort(const ImportRow &row);
    std::optional<QString> TaxNumberTwiceInFile(const ImportRow &row);
    std::optional<QString> NotADate(const ImportRow &row);
    std::optional<QString> DateAfterToday(const ImportRow &row);
    std::optional<QString> TextTooWide(const ImportRow &row);

    const ImportHeader &header_;
    RegisterWrite &register_;
    qint64 today_;
    QHash<QString, qint64> seen_; // tax numbers of the file, upper case, with their first line
};
