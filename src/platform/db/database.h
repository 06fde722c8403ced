#pragma once

#include "db/statement_kind.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace db_detail {
class Engine;
class ConnectionString;
} // namespace db_detail

// One register reached through an engine: a file (the default) or a database on a server.
// Opened at the first statement that needs it (so a missing or foreign file fails that
// statement, not construction) and again after a failed opening. The engine stays behind this class: program
// code never sees it, so a server engine can take its place.
class TDatabase {
  public:
    // Called once a connection is made; `created` tells that the file did not exist and
    // was made at this connection. Throwing from it refuses the connection (nothing is kept open).
    using ConnectHook = std::function<void(TDatabase &db, bool created)>;
    // Writes what a new database holds. Given, a missing or empty (0-byte) file is made
    // whole or not at all: written under a temporary name in the same folder, renamed into
    // place when complete.
    using CreateHook = std::function<void(TDatabase &db)>;

    enum class TKind { File, Server };

    // A relative path is resolved against the working directory at connect time.
    explicit TDatabase(QString path, ConnectHook onConnect = {}, CreateHook onCreate = {});
    // A database on a server, reached with a libpq connection string or service name; the
    // hook runs with `created` false. A password in the string is refused (EDatabaseError):
    // it belongs in libpq's password or service file.
    static std::shared_ptr<TDatabase> Server(QString connection, ConnectHook onConnect = {});
    ~TDatabase();

    TKind Kind() const;
    // The register as the officer is told of it: the file's path, or the server's host and
    // database name (never a password).
    QString Describe() const;
    // After another connection changed the register and said so on `channel`, `changed` is
    // called from the event loop (never inside a statement) with the changed rows' keys, or
    // none when every row must be read again; several notices may come as one call. A file
    // engine has no such notices and never calls it.
    void Listen(const QString &channel, std::function<void(const std::vector<qint64> &keys)> changed);
    // A server register's connection found gone while nothing used it: `lost` is called from
    // the event loop, and the connection is made again by itself every few seconds. Once it is,
    // every listener hears that every row is to be read again (no keys), since what changed
    // meanwhile was never said. A file is never lost.
    void WhenConnectionLost(std::function<void()> lost);
    // Whether the table has the hidden key its rows are edited by (a file's rowid always).
    bool HasRowKey(const QString &table);
    // Whether a unique index on the column alone refuses a second value differing only in
    // letter case.
    bool HasCaseBlindUniqueKey(const QString &table, const QString &column);

    const QString &Path() const { return path_; }
    void Connect(); // throws EDatabaseError
    void Disconnect();
    bool Connected() const;

    // Runs statements with no parameters and no result (schema set-up); `kind` is what they do
    // as a whole.
    void ExecDirect(const QString &sql, TStatementKind kind = TStatementKind::Write);
    // Whether the database holds a table of this name.
    bool HasTable(const QString &name);
    // Whether it holds an index of this name.
    bool HasIndex(const QString &name);
    // Whether the connection may write (the file and its folder allow it).
    bool Writable();
    // Runs schema statements if the database takes them at once; false, and nothing
    // changed, when it is read-only, locked or refuses them.
    bool TryExecDirect(const QString &sql);

    // The register's clock: the server's, the same for every desk of an office; a file's is the
    // desk's own. Connects first; throws EDatabaseError.
    QDateTime Now();

    // Whether a transaction of this program's (TTransaction) is open on the connection: the
    // register's upkeep waits for its end rather than running inside it.
    bool InTransaction() const { return openTransactions_ > 0; }

    db_detail::Engine &Engine(); // connects first
    // The connection shared with open results, which keep it alive past Disconnect.
    std::shared_ptr<db_detail::Engine> SharedEngine();

  private:
    friend class TTransaction;
    TDatabase(std::shared_ptr<const db_detail::ConnectionString> server, ConnectHook onConnect);
    void CreateWhole(const QString &file);
    std::shared_ptr<db_detail::Engine> Open(bool &created);

    QString path_;
    std::shared_ptr<const db_detail::ConnectionString> server_; // null for a file
    ConnectHook onConnect_;
    CreateHook onCreate_;
    std::shared_ptr<db_detail::Engine> engine_;
    std::vector<std::pair<QString, std::function<void(const std::vector<qint64> &)>>> listeners_;
    std::vector<std::function<void()>> whenLost_;
    int openTransactions_ = 0;
};

// Whether a statement is waiting on a server's answer: events run meanwhile, but no other
// statement does (one asked for is given up with EAbort).
bool RegisterBusy();

// The database a query uses when none is set on it: the register beside the program.
TDatabase *DefaultDatabase();
void SetDefaultDatabase(std::shared_ptr<TDatabase> database);
