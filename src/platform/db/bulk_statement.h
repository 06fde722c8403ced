#pragma once

#include "db/database.h"
#include "db/field.h"

#include <memory>

namespace db_detail {
class Statement;
}

// One statement prepared once and run many times with bound values, for work over many
// rows (import, export, backup checks) where a query's listing would cost too much.
// Markers are ":name" as in a query; values bind by position, the first being 0. A statement
// that only reads says so (`kind`), so that a read whose answer a lost connection took is read
// again; otherwise it is taken for a write.
class TBulkStatement {
  public:
    TBulkStatement(TDatabase &database, const QString &sql, TStatementKind kind = TStatementKind::Write);
    ~TBulkStatement();
    TBulkStatement(const TBulkStatement &) = delete;
    TBulkStatement &operator=(const TBulkStatement &) = delete;

    void Bind(int index, const Variant &value);
    // The next row of the result; false at its end, after which the statement can be bound
    // and run again. Throws EDatabaseError.
    bool Next();
    // Runs a statement that gives no rows, then makes it ready for the next values.
    void Run();
    // Rows the statement last run wrote (an insert refused by "or ignore" wrote none).
    qint64 RowsWritten() const;
    // The result is a few hundred rows at most: a server sends it whole in one answer.
    void ExpectFewRows();
    // Ends a result early so that the statement can run again.
    void Reset();
    int ColumnCount() const;
    Variant Value(int column, TFieldType type) const;
    // The column's width as the data layer reads it from the table's definition (VARCHAR(n)),
    // 0 for no limit.
    int ColumnSize(int column) const;

  private:
    std::shared_ptr<db_detail::Engine> engine_;
    std::unique_ptr<db_detail::Statement> stmt_;
    QString engineSql_;
};

// Work done on the database as a whole, or not at all.
class TTransaction {
  public:
    explicit TTransaction(TDatabase &database);
    ~TTransaction(); // rolls back unless committed
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;
    void Commit();
    void Rollback();

  private:
    void Ended();
    TDatabase &database_;
    bool open_ = true;
};
