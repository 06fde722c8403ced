#pragma once

#include "db/engine.h"
#include "db/sqlite/file_watch.h"

#include <QByteArray>
#include <QHash>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace db_detail {

// The cause an SQLite result code (extended or primary) stands for.
TDbErrorCause CauseOfResultCode(int code);

// A register file: one SQLite connection with its statement cache.
class SqliteEngine : public Engine {
  public:
    // Opens an existing file without creating it, or creates a new one (`create`).
    // Nothing is written by opening; throws EDatabaseError.
    SqliteEngine(const QString &path, bool create);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine &) = delete;
    SqliteEngine &operator=(const SqliteEngine &) = delete;

    // A file has one connection writing at a time and no network: the kind does not matter.
    Statement Prepare(const QString &sql, TStatementKind = TStatementKind::Read) override;
    void Exec(const QString &sql, TStatementKind = TStatementKind::Write) override;
    qint64 Changes() const override;
    bool ReadOnly() override;
    bool TryExec(const QString &sql) override;
    bool HasTable(const QString &name) override;
    bool HasIndex(const QString &name) override;
    std::vector<ColumnInfo> TableColumns(const QString &table) override;
    bool HasRowKey(const QString &) override { return true; } // the rowid
    bool HasCaseBlindUniqueKey(const QString &table, const QString &column) override;
    // Another connection's commit to the file, seen by polling (a file has one channel); it
    // names no rows, so a listener reads the register whole.
    void Listen(const QString &channel, RowsChanged changed) override;
    QString Describe() const override { return path_; }

    [[noreturn]] void Fail() const; // throws the connection's last error, with its cause
    // Takes back a statement no longer in use, to lend it again.
    void GiveBack(const QByteArray &key, sqlite3_stmt *stmt);

  private:
    bool HasSchemaObject(const char *type, const QString &name);
    // The number SQLite moves when another connection commits; nothing while the file is locked.
    std::optional<qint64> DataVersion();

    QString path_;
    sqlite3 *db_ = nullptr;
    QHash<QByteArray, sqlite3_stmt *> idle_; // cached statements not in use
    std::unique_ptr<FileWatch> watch_;       // made at the first Listen
};

} // namespace db_detail
