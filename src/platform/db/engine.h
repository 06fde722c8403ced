#pragma once

#include "db/field.h"
#include "db/statement_kind.h"
#include "db/variant.h"
#include "sysutils/exceptions.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace db_detail {

// A column of a result as the data layer types it.
struct ColumnInfo {
    QString name;
    TFieldType type = TFieldType::ftString;
    int size = 0; // VARCHAR(n): n; 0 for no limit
};
// The field type a declared column type stands for: CHAR → text (with its width), DATE → date,
// INT → integer; anything else is read as text.
ColumnInfo ColumnFromDeclaredType(const QString &name, const QString &declared);

// What an engine does with one prepared statement; the data layer holds it through Statement.
class StatementCore {
  public:
    virtual ~StatementCore() = default;
    virtual void Bind(int index, const Variant &value) = 0; // 1-based
    virtual bool Step() = 0;
    virtual void Reset() = 0;
    virtual void ExpectFewRows() {}
    virtual int ColumnCount() const = 0;
    virtual ColumnInfo Column(int column) const = 0;
    virtual qint64 Int64(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual Variant Value(int column, TFieldType type) const = 0;
};

// A prepared statement of an engine, given back to it when it goes. Never held across an
// event or a notification.
class Statement {
  public:
    explicit Statement(std::unique_ptr<StatementCore> core) : core_(std::move(core)) {}

    void Bind(int index, const Variant &value) { core_->Bind(index, value); } // 1-based
    void BindAll(const std::vector<Variant> &values, int first = 1);
    bool Step() { return core_->Step(); } // true while a row is there; throws EDatabaseError
    void Run();                           // steps to the end
    // Ready to run again; the bound values stay. A result left half-read is ended.
    void Reset() { core_->Reset(); }
    // The result is a few rows (a chunk, a count, a written row): an engine may read it at
    // once rather than a row at a time.
    void ExpectFewRows() { core_->ExpectFewRows(); }
    int ColumnCount() const { return core_->ColumnCount(); }
    ColumnInfo Column(int column) const { return core_->Column(column); }
    qint64 Int64(int column) const { return core_->Int64(column); }
    bool IsNull(int column) const { return core_->IsNull(column); }
    Variant Value(int column, TFieldType type) const { return core_->Value(column, type); }

  private:
    std::unique_ptr<StatementCore> core_;
};

// The columns a catalog statement lists as rows of a name and a declared type.
std::vector<ColumnInfo> DeclaredColumns(Statement &stmt);

// Told that another connection changed rows: their keys, or none when it did not say which
// (or changed too many to name), so that everything read must be read again.
using RowsChanged = std::function<void(const std::vector<qint64> &keys)>;

// One open connection to a register, a file's or a server's. Program code never sees it.
// Statements are in the file engine's SQL; an engine that speaks another rewrites them.
class Engine {
  public:
    virtual ~Engine() = default;

    virtual Statement Prepare(const QString &sql, TStatementKind kind) = 0;
    // One or more statements, no parameters; `kind` is what they do as a whole.
    virtual void Exec(const QString &sql, TStatementKind kind) = 0;
    virtual qint64 Changes() const = 0; // rows written by the last insert, update or delete
    virtual bool ReadOnly() = 0;        // connected without the right to write
    // Runs statements only if the database takes them at once, without waiting for a lock;
    // false (and nothing changed) when it does not.
    virtual bool TryExec(const QString &sql) = 0;
    // Runs `run` unless another connection to the same database is running work of the same
    // name at this moment; false then, without waiting and without running it. A file has one
    // writer at a time anyway: there `run` simply runs.
    virtual bool RunAlone(const QString & /*name*/, const std::function<void()> &run) {
        run();
        return true;
    }
    // Rows an update of many rows writes in one step of its own (TSteppedUpdate), so that
    // other connections' writes never wait behind it for long; 0 for all at once, where there
    // is one writer at a time anyway.
    virtual int RowsPerWriteStep() const { return 0; }
    // The register's clock: a server's, for every desk of an office alike; the desk's own for a file.
    virtual QDateTime Now() { return QDateTime::currentDateTime(); }
    virtual bool HasTable(const QString &name) = 0;
    virtual bool HasIndex(const QString &name) = 0;
    // The table's columns, without a hidden key.
    virtual std::vector<ColumnInfo> TableColumns(const QString &table) = 0;
    virtual bool HasRowKey(const QString &table) = 0;
    // A unique index on the column alone whose letters compare without case.
    virtual bool HasCaseBlindUniqueKey(const QString &table, const QString &column) = 0;
    // `changed` runs from the event loop when another connection notifies on the channel, and
    // with no keys (everything to be read again) after the connection was made again.
    virtual void Listen(const QString &channel, RowsChanged changed) = 0;
    // `lost` runs from the event loop when the connection is found gone while idle; the engine
    // then makes it again by itself. A file is never lost.
    virtual void WhenLost(std::function<void()> /*lost*/) {}
    // The register as the officer is told of it (never a password).
    virtual QString Describe() const = 0;
};

} // namespace db_detail
