/*
 * Wraps one engine statement for repeated runs, and gives the register a transaction whose end is
 * counted. TBulkStatement holds the engine through a shared pointer, turns the query's :name
 * markers into the engine's text once, and moves callers' zero-based positions to the engine's
 * one-based ones. TTransaction begins on construction and raises the database's count of open
 * transactions. Ended lowers that count once, whether the transaction commits, rolls back or is
 * destroyed while still open.
 */
#include "db/bulk_statement.h"

#include <utility>

#include "db/engine.h"
#include "db/statement_text.h"

TBulkStatement::TBulkStatement(TDatabase &database, const QString &sql, TStatementKind kind)
    : engine_(database.SharedEngine()), engineSql_(db_detail::ParseParamMarkers(sql).engineSql) {
    stmt_ = std::make_unique<db_detail::Statement>(engine_->Prepare(engineSql_, kind));
}

TBulkStatement::~TBulkStatement() = default;

void TBulkStatement::Bind(int index, const Variant &value) {
    // Callers count from 0 and the engine from 1, so binding index 2 sets the engine's third
    // marker.
    stmt_->Bind(index + 1, value);
}

bool TBulkStatement::Next() {
    if (stmt_->Step()) return true;
    // Resetting when the rows run out lets the same statement be bound and stepped again with no
    // separate call.
    Reset();
    return false;
}

void TBulkStatement::Run() {
    while (Next()) {
    }
}

void TBulkStatement::ExpectFewRows() {
    stmt_->ExpectFewRows();
}

void TBulkStatement::Reset() {
    stmt_->Reset();
}

qint64 TBulkStatement::RowsWritten() const {
    return engine_->Changes();
}

int TBulkStatement::ColumnCount() const {
    return stmt_->ColumnCount();
}

Variant TBulkStatement::Value(int column, TFieldType type) const {
    return stmt_->Value(column, type);
}

int TBulkStatement::ColumnSize(int column) const {
    return stmt_->Column(column).size;
}

TTransaction::TTransaction(TDatabase &database) : database_(database) {
    database_.ExecDirect(QStringLiteral("BEGIN IMMEDIATE"), TStatementKind::Read);
    // The count rises only after BEGIN succeeds, so a failed begin leaves InTransaction false.
    ++database_.openTransactions_;
}

TTransaction::~TTransaction() {
    // After Commit or Rollback, open_ is false and nothing is sent again.
    if (!open_) return;
    try {
        Rollback();
    } catch (...) {
        // The engine undoes an unfinished transaction when the connection closes.
    }
}

void TTransaction::Commit() {
    database_.ExecDirect(QStringLiteral("COMMIT"), TStatementKind::Commit);
    Ended();
}

void TTransaction::Rollback() {
    // Ended runs before ROLLBACK is sent, so a rollback that throws still lowers the count. Commit
    // instead stays open if COMMIT throws, and the destructor then rolls it back.
    Ended();
    database_.ExecDirect(QStringLiteral("ROLLBACK"), TStatementKind::Rollback);
}

void TTransaction::Ended() {
    if (!std::exchange(open_, false)) return;
    --database_.openTransactions_;
}
