#pragma once

#include "db/server/server_engine.h"

#include <deque>
#include <libpq-fe.h>
#include <optional>

namespace db_detail {

struct ClearResult {
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

bool Succeeded(const PGresult *result);

// A statement prepared on the server. A long result is read a row at a time (single-row
// mode); one of a few rows at once. While it is read it has the connection: another
// statement that needs it first sets the rest of this one's rows aside.
class ServerStatement : public StatementCore {
  public:
    ServerStatement(ServerEngine *engine, QByteArray key, TStatementKind kind,
                    std::shared_ptr<const ServerPrepared> prepared)
        : engine_(engine), key_(std::move(key)), kind_(kind), prepared_(std::move(prepared)),
          values_(size_t(prepared_->paramCount)) {}
    ~ServerStatement() override { End(); }

    void Bind(int index, const Variant &value) override;
    bool Step() override;
    void Reset() override { End(); }
    void ExpectFewRows() override { fewRows_ = true; }
    int ColumnCount() const override { return int(prepared_->visible.size()); }
    ColumnInfo Column(int column) const override { return prepared_->columns.at(Place(column)); }
    qint64 Int64(int column) const override;
    bool IsNull(int column) const override { return PQgetisnull(current_, currentRow_, Place(column)); }
    Variant Value(int column, TFieldType type) const override;

    // Reads the rest of the result off the connection, so that another statement can run.
    void ReadAhead();
    // The connection the result was coming on was made again: what is left is lost.
    void Abandon() {
        ahead_.clear();
        state_ = State::Lost;
    }

  private:
    enum class State { Idle, Reading, Whole, Lost };

    int Place(int column) const { return prepared_->visible.at(size_t(column)); }
    void Start();
    void Send(const std::vector<const char *> &values);
    Result NextResult();
    void End();
    bool StepWhole();

    ServerEngine *engine_;
    QByteArray key_;
    TStatementKind kind_;
    std::shared_ptr<const ServerPrepared> prepared_;
    std::vector<std::optional<QByteArray>> values_;
    State state_ = State::Idle;
    bool fewRows_ = false;
    Result row_;
    Result whole_; // a result read at once
    const PGresult *current_ = nullptr;
    int currentRow_ = 0;
    std::deque<Result> ahead_; // read off the connection before the statement asked for them
};

} // namespace db_detail
