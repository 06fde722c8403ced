#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// The baseline: the register reached through the sqlite3 C API directly, statements
// prepared once and reused, as a hand-written program would.
class SqliteBaseline {
  public:
    explicit SqliteBaseline(const QString &path);
    ~SqliteBaseline();
    SqliteBaseline(const SqliteBaseline &) = delete;
    SqliteBaseline &operator=(const SqliteBaseline &) = delete;

    // A prepared statement, reset and ready for binding.
    sqlite3_stmt *Statement(const char *sql);
    // The first column of the first row of a statement already bound.
    long long Scalar(sqlite3_stmt *stmt);
    void Run(sqlite3_stmt *stmt);

  private:
    sqlite3 *db_ = nullptr;
    std::map<std::string, sqlite3_stmt *> statements_;
};
