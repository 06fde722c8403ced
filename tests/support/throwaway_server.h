#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

// A PostgreSQL server of its own in a temporary folder: made with initdb at the first
// Start, listening on a Unix socket in that folder and on a free TCP port of 127.0.0.1,
// trusting whoever reaches them, tuned for speed at the cost of durability (it never outlives the tests). Run
// as an unprivileged system user when the tests run as root, since the server refuses root. Stop keeps the
// folder so that Start brings the same databases back; the destructor stops the server and removes the
// folder. Failures throw std::runtime_error with the server's own words.
class ThrowawayServer {
  public:
    // The superuser role the server is made with.
    static constexpr const char *kRole = "ruvo";

    ThrowawayServer();
    ~ThrowawayServer();
    ThrowawayServer(const ThrowawayServer &) = delete;
    ThrowawayServer &operator=(const ThrowawayServer &) = delete;

    // A server another process started and left running in `folder`: stopped and removed
    // with this object.
    static std::unique_ptr<ThrowawayServer> Adopt(const QString &folder);

    void Start();
    void Stop();
    // Before the first Start: the server can feed a standby (pg_basebackup and streaming).
    void AllowStandbys() { standbys_ = true; }
    // Before the first Start: its tools run after `prefix` (a command that enters a network
    // namespace), and it listens on TCP at `address` too, to whoever reaches it there.
    void RunInside(const QStringList &prefix, const QString &address) {
        prefix_ = prefix;
        address_ = address;
    }
    // Made with pg_basebackup -R from a running `primary` that allows standbys, then started:
    // a streaming standby, read-only until promoted.
    void StartAsStandbyOf(const ThrowawayServer &primary);
    void Promote(); // pg_ctl promote, waiting until the server takes writes
    bool Running() const { return running_; }
    // Leaves the server running and its folder in place after this object is gone.
    void Release();

    QString Folder() const;
    // host, port and role: a libpq connection string without a database name.
    QString BaseConnection() const;
    // The TCP port on 127.0.0.1 (and the number in the socket file's name).
    int Port() const { return port_; }
    QString Connection(const QString &database) const;

  private:
    void Create();
    void MakeFolder();
    void AppendSettings(const QString &settings) const;
    void RunTool(const QString &tool, const QStringList &arguments) const;
    QString DataFolder() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString adopted_;
    int port_ = 5432;
    bool running_ = false;
    bool standbys_ = false;
    QStringList prefix_;
    QString address_;
    bool released_ = false;
};

// A value for a libpq connection string, quoted when it needs to be.
QString ConnectionValue(const QString &value);
