#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

// The server baseline: the register reached through libpq directly, statements prepared
// once and reused, values bound as text, each result read whole, as a hand-written
// program would.
class LibpqBaseline {
  public:
    explicit LibpqBaseline(const QString &connection);
    ~LibpqBaseline();
    LibpqBaseline(const LibpqBaseline &) = delete;
    LibpqBaseline &operator=(const LibpqBaseline &) = delete;

    // A result of a statement prepared at its first use; freed by the caller with Clear.
    pg_result *Run(const char *sql, const std::vector<QByteArray> &values = {});
    // The first column of the first row as a number.
    long long Scalar(const char *sql, const std::vector<QByteArray> &values = {});
    // The first column of every row as numbers.
    std::vector<long long> Numbers(const char *sql, const std::vector<QByteArray> &values = {});
    static void Clear(pg_result *result);
    pg_conn *Connection() const { return conn_; }

  private:
    pg_conn *conn_;
    std::map<std::string, std::string> prepared_; // statement text → its name on the server
};
