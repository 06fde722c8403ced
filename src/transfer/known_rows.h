#pragma once

#include "transfer/batch_statements.h"
#include "transfer/import_row.h"

#include <optional>
#include <vector>

// What the register holds of a row the file names.
struct StoredRow {
    qint64 rowid = 0;
    QString qymc, frxm, lxdh, glry;
    std::optional<qint64> day;   // the purchase date
    std::optional<qint64> count; // the day count
};

// Looks a batch of the file's rows up in the register by tax number, letter case ignored, in
// one statement; where several rows hold the number (a register without the unique key), the
// first written.
class KnownRows {
  public:
    explicit KnownRows(TDatabase &database);
    // For each row, in its order, what the register holds of it, or nothing.
    std::vector<std::optional<StoredRow>> Find(const std::vector<ImportRow> &rows);

  private:
    BatchStatements lookup_;
};

// Writes a batch of the file's rows over the register's rows they name, in one statement. An
// empty value of the file leaves the register's; the stored tax number keeps its spelling; the
// purchase date is compared with the row as the statement finds it, so that a later date
// another program saved meanwhile is never moved back; the day count is reckoned from today.
class RowUpdates {
  public:
    RowUpdates(TDatabase &database, qint64 today);
    struct Update {
        qint64 rowid;
        ImportRow row;
    };
    void Write(const std::vector<Update> &updates);

  private:
    qint64 today_;
    BatchStatements update_;
};

// Writes a batch of new rows in one statement. `skipKnown`: the register refuses a second row
// of a tax number, and the rows it refuses (another program's row came first) are given back.
class RowInserts {
  public:
    RowInserts(TDatabase &database, bool skipKnown, qint64 today);
    std::vector<ImportRow> Write(const std::vector<ImportRow> &rows);

  private:
    qint64 today_;
    BatchStatements insert_;
};
