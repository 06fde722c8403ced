#pragma once

#include "engines.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct sqlite3;
class RawConnection;

// Another program on the same register, past the data layer: the sqlite3 library on the
// file, libpq on the server. Runs statements as a database tool would and reads back rows
// as text (an empty value as the empty text).
class OtherProgram {
  public:
    // `target`: the file's path, or the server database's connection string.
    OtherProgram(TEngine engine, const QString &target, bool create = false);
    ~OtherProgram();
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    void Exec(const QString &sql);
    std::vector<QStringList> Rows(const QString &sql);
    QString Scalar(const QString &sql);
    // The SQLSTATE or SQLite error text of a statement expected to fail; empty when it ran.
    QString Failure(const QString &sql);
    // Whether `update` gets to the history's trigger at all (it is not made: the server's is
    // rolled back, the file's only planned).
    bool ReachesTheHistory(const QString &update);
    // How many times `update` calls the server's history function (rolled back; a server only).
    int HistoryCalls(const QString &update);

  private:
    TEngine engine_;
    sqlite3 *file_ = nullptr;
    std::unique_ptr<RawConnection> server_;
};
