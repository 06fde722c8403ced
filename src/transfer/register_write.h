#pragma once

#include "db/bulk_statement.h"
#include "transfer/import_row.h"
#include "transfer/known_rows.h"

#include <QSet>

// The import's one way of writing to the register. A row whose tax number the register holds
// (letter case ignored) takes the file's non-empty columns, keeping its own spelling of the
// number, its purchase date never moving backwards; a new tax number is appended; every touched
// row's day count is reckoned from today; a row the file would not change is not written.
// Rows are looked up and written a batch at a time, the rows of a batch never sharing a tax
// number, so that writing them together is writing them one after the other; Finish writes
// the last batch.
class RegisterWrite {
  public:
    struct Counts {
        qint64 added = 0, updated = 0, unchanged = 0;
    };

    RegisterWrite(TDatabase &database, qint64 today);

    // The register's width of a text column in GBK bytes, 0 for no limit.
    int Width(ImportColumn column) const { return width_[int(column)]; }
    // The stored spelling of a number the file wrote without its leading zeros ("12345678901234"
    // for a stored "012345678901234"), as a spreadsheet leaves a number it took for a quantity.
    std::optional<QString> StoredWithLeadingZeros(const QString &taxNo);
    void Write(const ImportRow &row);
    // Writes the rows still waiting for their batch; throws EDatabaseError as Write does.
    void Finish();
    // What the rows written so far did to the register.
    const Counts &Written() const { return counts_; }

  private:
    bool Holds(const QString &taxNo) const { return heldKeys_.contains(Key(taxNo)); }
    static QString Key(const QString &taxNo) { return taxNo.toCaseFolded(); }
    void WriteBatch();
    // Looks the rows up and writes each as an update, as unchanged or (`added`) as new.
    void Merge(const std::vector<ImportRow> &rows, std::vector<ImportRow> *added);
    bool Unchanged(const ImportRow &row, const StoredRow &stored) const;

    qint64 today_;
    bool anyLeadingZero_ = false; // some stored tax number starts with 0
    TBulkStatement lookup_;
    KnownRows known_;
    RowUpdates updates_;
    RowInserts inserts_;
    std::vector<ImportRow> held_;
    QSet<QString> heldKeys_;
    Counts counts_;
    int width_[int(ImportColumn::Count)] = {};
};
