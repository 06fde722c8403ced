/*
 * Runs a private PostgreSQL server for tests in a temporary folder. Create runs initdb, writes
 * pg_hba.conf and appends settings to postgresql.conf; Start then runs pg_ctl start. Stop, Promote
 * and the standby path also go through RunTool, which runs each tool, as an unprivileged user when
 * running as root, and throws on failure. The folder also holds the Unix socket, which is why
 * connection strings use the folder as host. The running_, released_ and adopted_ members decide
 * what the destructor does: a released server is left alone, while any other is stopped and an
 * adopted folder is removed.
 */
#include "throwaway_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The newest installed server's programs (Debian keeps each major version apart), else
// whatever the PATH finds.
QString ToolPath(const QString &tool) {
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Versions are sorted as numbers, not text, so "9.6" comes before "16"; compared as strings,
    // "16" would sort first.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
    });
    // The walk goes newest first and takes the first folder that has the tool, so a newest version
    // lacking it falls back to an older one.
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString path = root.filePath(*it + QStringLiteral("/bin/") + tool);
        if (QFile::exists(path)) return path;
    }
    const QString found = QStandardPaths::findExecutable(tool);
    if (found.isEmpty()) throw std::runtime_error("PostgreSQL's " + tool.toStdString() + " is not installed");
    return found;
}

// The user the server runs as when we are root: the one the server package made, else nobody.
const passwd *ServerUser() {
    // When not running as root, the tools run as the current user, and HandOver and RunTool change
    // nothing.
    if (geteuid() != 0) return nullptr;
    if (const passwd *user = getpwnam("postgres")) return user;
    if (const passwd *user = getpwnam("nobody")) return user;
    // The PostgreSQL server programs refuse to run as root, so a root run needs some other
    // account.
    throw std::runtime_error("no unprivileged user to run the test server as");
}

void HandOver(const QString &path) {
    // The server's user must own the folder to write its data and socket there.
    if (const passwd *user = ServerUser())
        if (chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + path.toStdString() + " to the server's user");
}

// A TCP port on 127.0.0.1 free at the time of asking (it also names the socket file).
int FreePort() {
    // The address has port 0, so the kernel picks a free port, which getsockname reads back. The
    // socket is closed at once, so the port is only known to be free at this moment.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool found = sock >= 0 &&
                       ::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    // The socket is closed on every path, including a failed bind.
    if (sock >= 0) ::close(sock);
    if (!found) throw std::runtime_error("no free TCP port for the test server");
    return ntohs(address.sin_port);
}

} // namespace

// Quotes a value for a libpq connection string only when needed. An empty value, or one with
// whitespace, a quote or a backslash, is wrapped in single quotes with those characters escaped:
// /tmp/a b becomes '/tmp/a b', and it's becomes 'it\'s'.
QString ConnectionValue(const QString &value) {
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s'\\\\]")))) return value;
    QString quoted = value;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslashes just added.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

ThrowawayServer::ThrowawayServer() = default;

ThrowawayServer::~ThrowawayServer() {
    // A released server is left running with its folder, for whoever holds its folder name to stop
    // later.
    if (released_) return;
    try {
        Stop();
    } catch (const std::exception &) {
        // Removing the folder below still takes the socket and the data away.
    }
    // An owned folder is removed by dir_'s QTemporaryDir; an adopted one has no such owner, so it
    // is removed here.
    if (!adopted_.isEmpty()) QDir(adopted_).removeRecursively();
}

std::unique_ptr<ThrowawayServer> ThrowawayServer::Adopt(const QString &folder) {
    auto server = std::make_unique<ThrowawayServer>();
    server->adopted_ = folder;
    // The server is taken as running while postmaster.pid exists, so destroying the returned
    // object stops it before removing the folder.
    server->running_ = QFile::exists(server->DataFolder() + QStringLiteral("/postmaster.pid"));
    return server;
}

QString ThrowawayServer::Folder() const {
    if (!adopted_.isEmpty()) return adopted_;
    // Before MakeFolder the folder is empty, which Start takes as the sign to create a new server.
    return dir_ ? dir_->path() : QString();
}

QString ThrowawayServer::DataFolder() const {
    return Folder() + QStringLiteral("/data");
}

// The socket folder serves as host, so clients connect over the Unix socket, whose file name
// carries the port.
QString ThrowawayServer::BaseConnection() const {
    return QStringLiteral("host=%1 port=%2 user=%3")
        .arg(ConnectionValue(Folder()))
        .arg(port_)
        .arg(QString::fromLatin1(kRole));
}

QString ThrowawayServer::Connection(const QString &database) const {
    return BaseConnection() + QStringLiteral(" dbname=") + ConnectionValue(database);
}

void ThrowawayServer::RunTool(const QString &tool, const QStringList &arguments) const {
    QStringList command{ToolPath(tool)};
    command += arguments;
    // As root, the tool runs through runuser as the server's user; prefix_ then goes before the
    // whole command, runuser included.
    if (const passwd *user = ServerUser())
        command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                              QString::fromLocal8Bit(user->pw_name), QStringLiteral("--")} +
                  command;
    command = prefix_ + command;
    QProcess process;
    process.setWorkingDirectory(Folder()); // the server's user may not enter ours
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.takeFirst(), command);
    // Tools get two minutes; initdb and a base backup take longer than the other commands.
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (!finished) process.kill();
        throw std::runtime_error(tool.toStdString() + " failed: " + process.errorString().toStdString() +
                                 "\n" + process.readAll().toStdString());
    }
}

void ThrowawayServer::MakeFolder() {
    // QTemporaryDir removes the folder when it is destroyed, unless Release has turned that off.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ruvo-pg-XXXXXX"));
    if (!dir_->isValid()) throw std::runtime_error("cannot make the test server's folder");
    HandOver(Folder());
}

void ThrowawayServer::AppendSettings(const QString &settings) const {
    QFile conf(DataFolder() + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Append) || conf.write(settings.toUtf8()) < 0)
        throw std::runtime_error("cannot write the test server's postgresql.conf");
}

void ThrowawayServer::StartAsStandbyOf(const ThrowawayServer &primary) {
    MakeFolder();
    // --write-recovery-conf makes the copied data start as a standby that follows the primary.
    RunTool(QStringLiteral("pg_basebackup"),
            {QStringLiteral("--pgdata=") + DataFolder(), QStringLiteral("--write-recovery-conf"),
             QStringLiteral("--host=") + primary.Folder(), QStringLiteral("--port=%1").arg(primary.Port()),
             QStringLiteral("--username=") + QString::fromLatin1(kRole), QStringLiteral("--no-sync"),
             QStringLiteral("--checkpoint=fast")});
    // The copied settings name the primary's socket folder and port: this server's own come
    // later and win.
    port_ = FreePort();
    AppendSettings(QStringLiteral("\nunix_socket_directories = '%1'\nport = %2\n")
                       .arg(QString(Folder()).replace(QStringLiteral("'"), QStringLiteral("''")))
                       .arg(port_));
    // The folder is already set, so Start skips Create and starts the copy.
    Start();
}

void ThrowawayServer::Promote() {
    RunTool(QStringLiteral("pg_ctl"), {QStringLiteral("promote"), QStringLiteral("--pgdata=") + DataFolder(),
                                       QStringLiteral("--wait"), QStringLiteral("--silent")});
}

void ThrowawayServer::Create() {
    MakeFolder();
    RunTool(QStringLiteral("initdb"),
            {QStringLiteral("--pgdata=") + DataFolder(),
             QStringLiteral("--username=") + QString::fromLatin1(kRole), QStringLiteral("--auth=trust"),
             QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    // The socket, and TCP on this machine for the tests' own proxies, with no password; no
    // durability, since the data dies with the tests.
    QFile hba(DataFolder() + QStringLiteral("/pg_hba.conf"));
    // A server meant to feed standbys also accepts replication connections over the socket.
    const char *access = standbys_ ? "local all all trust\nhost all all 127.0.0.1/32 trust\n"
                                     "local replication all trust\n"
                                   : "local all all trust\nhost all all 127.0.0.1/32 trust\n";
    // With address_ set, TCP from any IPv4 host is accepted, matching the extra listen address
    // below.
    const QByteArray anywhere =
        address_.isEmpty() ? QByteArray() : QByteArray("host all all 0.0.0.0/0 trust\n");
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(access) < 0 ||
        hba.write(anywhere) < 0)
        throw std::runtime_error("cannot write the test server's pg_hba.conf");
    hba.close();
    QFile conf(DataFolder() + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("cannot write the test server's postgresql.conf");
    port_ = FreePort();
    QString settings = QStringLiteral("\nlisten_addresses = '127.0.0.1%3'\n"
                                      "unix_socket_directories = '%1'\n"
                                      "port = %2\n"
                                      "max_connections = 200\n"
                                      "fsync = off\n"
                                      "synchronous_commit = off\n"
                                      "full_page_writes = off\n"
                                      "wal_level = minimal\n"
                                      "max_wal_senders = 0\n"
                                      "max_wal_size = 1GB\n"
                                      "log_min_messages = warning\n")
                           .arg(QString(Folder()).replace(QStringLiteral("'"), QStringLiteral("''")))
                           .arg(port_)
                           .arg(address_.isEmpty() ? QString() : QLatin1Char(',') + address_);
    // A standby is fed from the write-ahead log, which then has to carry everything.
    if (standbys_) settings += QStringLiteral("wal_level = replica\nmax_wal_senders = 4\n");
    // The settings are appended after initdb's own, so these later lines win; in the same way, the
    // standby lines override wal_level = minimal and max_wal_senders = 0 above.
    conf.write(settings.toUtf8());
}

void ThrowawayServer::Start() {
    // Calling Start on a running server, adopted or started, does nothing.
    if (running_) return;
    if (Folder().isEmpty()) Create();
    RunTool(QStringLiteral("pg_ctl"), {QStringLiteral("start"), QStringLiteral("--pgdata=") + DataFolder(),
                                       QStringLiteral("--log=") + Folder() + QStringLiteral("/server.log"),
                                       QStringLiteral("--wait"), QStringLiteral("--silent")});
    // running_ is set only after pg_ctl succeeds, so a failed start leaves nothing for Stop to do.
    running_ = true;
}

void ThrowawayServer::Stop() {
    if (!running_) return;
    // running_ is cleared before pg_ctl runs, so a failed stop is not retried in the destructor,
    // which then only removes the folder.
    running_ = false;
    RunTool(QStringLiteral("pg_ctl"),
            {QStringLiteral("stop"), QStringLiteral("--pgdata=") + DataFolder(),
             QStringLiteral("--mode=fast"), QStringLiteral("--wait"), QStringLiteral("--silent")});
}

void ThrowawayServer::Release() {
    released_ = true;
    // The folder outlives this object and the server keeps running; the destructor does nothing.
    if (dir_) dir_->setAutoRemove(false);
}
