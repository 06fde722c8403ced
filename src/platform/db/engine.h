#pragma once

#include "db/field.h"
#include "db/variant.h"
#include "sysutils/exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

// The cause an engine result code (extended or primary) stands for.
TDbErrorCause CauseOfResultCode(int code);

class Engine;

// A prepared statement borrowed from the engine's cache; reset and given back when it goes.
// Never held across an event or a notification.
class Statement {
  public:
    Statement(Engine *engine, sqlite3_stmt *stmt, QByteArray key);
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;
    ~Statement();

    void Bind(int index, const Variant &value); // 1-based
    void BindAll(const std::vector<Variant> &values, int first = 1);
    bool Step(); // true while a row is there; throws EDatabaseError
    void Run();  // steps to the end
    // Ready to run again; the bound values stay.
    void Reset();
    int ColumnCount() const;
    QString ColumnName(int column) const;
    QString DeclaredType(int column) const;
    qint64 Int64(int column) const;
    bool IsNull(int column) const;
    Variant Value(int column, TFieldType type) const;

  private:
    Engine *engine_;
    sqlite3_stmt *stmt_;
    QByteArray key_;
};

// One open SQLite connection with its statement cache. Program code never sees it.
class Engine {
  public:
    // Opens an existing file without creating it, or creates a new one (`create`).
    // Nothing is written by opening; throws EDatabaseError.
    Engine(const QString &path, bool create);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    Statement Prepare(const QString &sql);
    void Exec(const QString &sql); // one or more statements, no parameters
    qint64 LastInsertRowid() const;
    qint64 Changes() const; // rows written by the last insert, update or delete
    bool ReadOnly() const; // opened without the right to write (the file or its folder)
    // Runs statements only if the database takes them at once, without waiting for a lock;
    // false (and nothing changed) when it does not.
    bool TryExec(const QString &sql);
    bool HasTable(const QString &name);
    std::vector<ColumnInfo> TableColumns(const QString &table);
    [[noreturn]] void Fail() const; // throws the connection's last error, with its cause

  private:
    friend class Statement;
    void GiveBack(const QByteArray &key, sqlite3_stmt *stmt);

    sqlite3 *db_ = nullptr;
    QHash<QByteArray, sqlite3_stmt *> idle_; // cached statements not in use
};

} // namespace db_detail
