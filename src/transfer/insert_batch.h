#pragma once

#include "db/bulk_statement.h"
#include "transfer/import_row.h"

#include <QSet>
#include <map>
#include <memory>
#include <vector>

// An empty text of the file is no value: the register's column keeps what it holds.
Variant TextOrNull(const QString &text);

// The import's new rows, written many to a statement: a statement per row costs a file its
// own statement journal and a server its own run of the history's trigger, each far more than
// the row. A row waits here until the batch is full or the import needs the register as it
// will be; the rows of one batch never share a tax number (letter case ignored), so writing
// them together is writing them one after the other.
class InsertBatch {
  public:
    static constexpr int kRows = 256;

    // `skipKnown`: the register refuses a second row of a tax number, and a row it refuses is
    // handed back rather than failing the batch.
    InsertBatch(TDatabase &database, bool skipKnown, qint64 today);

    bool Empty() const { return rows_.empty(); }
    bool Full() const { return int(rows_.size()) >= kRows; }
    qint64 Size() const { return qint64(rows_.size()); }
    // Whether a row of this tax number (letter case ignored) waits.
    bool Holds(const QString &taxNo) const;
    void Add(const ImportRow &row);
    // Writes the waiting rows; gives back those the register refused as known, in their order.
    std::vector<ImportRow> Write();

  private:
    TBulkStatement &StatementFor(int rows);

    TDatabase &database_;
    bool skipKnown_;
    qint64 today_;
    std::vector<ImportRow> rows_;
    QSet<QString> keys_;
    std::map<int, std::unique_ptr<TBulkStatement>> statements_; // by rows: a full batch, and the last
};
