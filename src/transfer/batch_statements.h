#pragma once

#include "db/bulk_statement.h"

#include <functional>
#include <map>
#include <memory>

// The import writes and reads the register a batch of rows to a statement: a statement per row
// costs a file its own statement journal and a server its own round trip and its own run of
// the history's trigger, each far more than the row.
inline constexpr int kBatchRows = 256;

// One statement of a batch's shape prepared once for each number of rows it is run with (a
// full batch, and the last). The text is the program's own and a count, never the file's.
class BatchStatements {
  public:
    BatchStatements(TDatabase &database, std::function<QString(int rows)> text, TStatementKind kind)
        : database_(database), text_(std::move(text)), kind_(kind) {}

    TBulkStatement &For(int rows) {
        std::unique_ptr<TBulkStatement> &statement = statements_[rows];
        if (!statement) {
            statement = std::make_unique<TBulkStatement>(database_, text_(rows), kind_);
            statement->ExpectFewRows();
        }
        return *statement;
    }

  private:
    TDatabase &database_;
    std::function<QString(int rows)> text_;
    TStatementKind kind_;
    std::map<int, std::unique_ptr<TBulkStatement>> statements_;
};

// `row` repeated `rows` times, comma-separated: the values list of a batch.
inline QString RepeatedRows(const QString &row, int rows) {
    QString list;
    for (int i = 0; i < rows; ++i)
        list += i ? QLatin1Char(',') + row : row;
    return list;
}

// An empty text of the file is no value: the register's column keeps what it holds.
inline Variant TextOrNull(const QString &text) {
    return text.isEmpty() ? Variant() : Variant(text);
}

inline Variant DayOrNull(std::optional<qint64> day) {
    return day ? Variant(TDateTime(double(*day))) : Variant();
}
