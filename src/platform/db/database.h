#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace db_detail {
class Engine;
}

// One register file reached through the engine. Opened at the first statement that
// needs it (so a missing or foreign file fails that statement, not construction) and
// again after a failed opening. The engine stays behind this class: program code never
// sees it, so a server engine can take its place.
class TDatabase {
  public:
    // Called once a connection is made; `created` tells that the file did not exist and
    // was made at this connection. Throwing from it refuses the connection (nothing is kept open).
    using ConnectHook = std::function<void(TDatabase &db, bool created)>;
    // Writes what a new database holds. Given, a missing or empty (0-byte) file is made
    // whole or not at all: written under a temporary name in the same folder, renamed into
    // place when complete.
    using CreateHook = std::function<void(TDatabase &db)>;

    // A relative path is resolved against the working directory at connect time.
    explicit TDatabase(QString path, ConnectHook onConnect = {}, CreateHook onCreate = {});
    ~TDatabase();

    const QString &Path() const { return path_; }
    void Connect(); // throws EDatabaseError
    void Disconnect();
    bool Connected() const;

    // Runs a statement with no parameters and no result (schema set-up).
    void ExecDirect(const QString &sql);
    // Whether the database holds a table of this name.
    bool HasTable(const QString &name);
    // Whether it holds an index of this name.
    bool HasIndex(const QString &name);
    // Whether the connection may write (the file and its folder allow it).
    bool Writable();
    // Runs schema statements if the database takes them at once; false, and nothing
    // changed, when it is read-only, locked or refuses them.
    bool TryExecDirect(const QString &sql);

    db_detail::Engine &Engine(); // connects first
    // The connection shared with open results, which keep it alive past Disconnect.
    std::shared_ptr<db_detail::Engine> SharedEngine();

  private:
    void CreateWhole(const QString &file);

    QString path_;
    ConnectHook onConnect_;
    CreateHook onCreate_;
    std::shared_ptr<db_detail::Engine> engine_;
};

// The database a query uses when none is set on it: the register beside the program.
TDatabase *DefaultDatabase();
void SetDefaultDatabase(std::shared_ptr<TDatabase> database);
