/*
 * Opens a register on first need and keeps what must be given again to each new engine. Connect
 * builds the engine through Open, then gives it the stored listeners and lost-connection callbacks
 * before running the connect hook. Any throw there drops the engine, so the next statement opens
 * it again. For a file with a create hook, a missing or empty file is written under a random
 * temporary name, then moved into place but never over a non-empty file. Every accessor goes
 * through SharedEngine, which connects first.
 */
#include "db/database.h"

#include "db/server/connection_string.h"
#include "db/server/server_engine.h"
#include "db/server/server_wait.h"
#include "db/sqlite/sqlite_engine.h"
#include "sysutils/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// The engine reads an empty file as an empty database, which is what an interrupted
// creation by an older program leaves: it is made again, as if missing.
bool MissingOrEmpty(const QString &file) {
    const QFileInfo info(file);
    // A directory at the path is neither missing nor empty here, so it is left to the engine.
    return !info.exists() || (info.isFile() && info.size() == 0);
}

void RemoveWithJournal(const QString &file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

// Moves the complete new file into place. A file that appeared there meanwhile and is not
// empty (another start made it) is never replaced: the new one is dropped and that one used.
void MoveIntoPlace(const QString &from, const QString &to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A file found here is taken for the empty one that MissingOrEmpty let through, and a plain
    // rename replaces it. With none, RENAME_NOREPLACE fails with EEXIST if a file appears
    // meanwhile.
    const bool replaceEmpty = QFileInfo::exists(to);
    int rc = replaceEmpty
                 ? ::rename(source.constData(), target.constData())
                 : ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // When renameat2 or its flag is refused (EINVAL, ENOSYS), a plain rename is tried only if the
    // target is still absent.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS) && !replaceEmpty && !QFileInfo::exists(to))
        rc = ::rename(source.constData(), target.constData()); // a file system without that rename
    if (rc == 0) return;
    const int error = errno;
    RemoveWithJournal(from);
    // EEXIST means another start put its file there first: the temporary is already removed and
    // that file is used.
    if (error == EEXIST) return;
    throw EDatabaseError(
        QStringLiteral("Cannot create %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

TDatabase::TDatabase(QString path, ConnectHook onConnect, CreateHook onCreate)
    : path_(std::move(path)), onConnect_(std::move(onConnect)), onCreate_(std::move(onCreate)) {}

TDatabase::TDatabase(std::shared_ptr<const db_detail::ConnectionString> server, ConnectHook onConnect)
    : server_(std::move(server)), onConnect_(std::move(onConnect)) {}

TDatabase::~TDatabase() = default;

std::shared_ptr<TDatabase> TDatabase::Server(QString connection, ConnectHook onConnect) {
    auto server = std::make_shared<const db_detail::ConnectionString>(connection);
    return std::shared_ptr<TDatabase>(new TDatabase(std::move(server), std::move(onConnect)));
}

TDatabase::TKind TDatabase::Kind() const {
    return server_ ? TKind::Server : TKind::File;
}

QString TDatabase::Describe() const {
    // A relative path follows the working directory, so the absolute path is worked out at each
    // call.
    if (!server_) return QDir::current().absoluteFilePath(path_);
    return engine_ ? engine_->Describe() : server_->Describe();
}

void TDatabase::Listen(const QString &channel, std::function<void(const std::vector<qint64> &keys)> changed) {
    // Stored so that every later engine hears it too; a current engine is told at once.
    listeners_.emplace_back(channel, changed);
    if (engine_) engine_->Listen(channel, std::move(changed));
}

void TDatabase::WhenConnectionLost(std::function<void()> lost) {
    // As with Listen, the callback is stored for reconnections and passed on now if connected.
    whenLost_.push_back(lost);
    if (engine_) engine_->WhenLost(std::move(lost));
}

bool TDatabase::HasRowKey(const QString &table) {
    return Engine().HasRowKey(table);
}

bool TDatabase::HasCaseBlindUniqueKey(const QString &table, const QString &column) {
    return Engine().HasCaseBlindUniqueKey(table, column);
}

void TDatabase::Connect() {
    // Already connected: the hook is not run again, so it runs once per engine.
    if (engine_) return;
    bool created = false;
    engine_ = Open(created);
    try {
        for (const auto &[channel, changed] : listeners_)
            engine_->Listen(channel, changed);
        for (const auto &lost : whenLost_)
            engine_->WhenLost(lost);
        // engine_ is already set, so the hook's own calls through Engine() use this connection
        // rather than connecting again.
        if (onConnect_) onConnect_(*this, created);
    } catch (...) {
        engine_.reset();
        throw;
    }
}

std::shared_ptr<db_detail::Engine> TDatabase::Open(bool &created) {
    if (server_) return std::make_shared<db_detail::ServerEngine>(*server_);
    const QString file = QDir::current().absoluteFilePath(path_);
    if (onCreate_ && MissingOrEmpty(file)) {
        CreateWhole(file);
        created = true;
    } else {
        // An existing file is opened without the right to create, so nothing is made in its place.
        created = !QFileInfo::exists(file);
    }
    // The second argument is true only when there is no create hook and the file is missing.
    // CreateWhole passes true for its temporary file.
    return std::make_shared<db_detail::SqliteEngine>(file, !onCreate_ && created);
}

void TDatabase::CreateWhole(const QString &file) {
    // For example, reg.db gets reg.db.new-0000a3f1: eight zero-padded hex digits, in the same
    // folder as the file.
    const QString temporary = QStringLiteral("%1.new-%2")
                                  .arg(file)
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    try {
        // A TDatabase with no hooks has its engine set directly, so Connect never runs for it and
        // the create hook writes only to the temporary file.
        TDatabase fresh(temporary);
        fresh.engine_ = std::make_shared<db_detail::SqliteEngine>(temporary, true);
        onCreate_(fresh);
    } catch (...) {
        // A failed creation leaves no temporary file, and the real path is untouched.
        RemoveWithJournal(temporary);
        throw;
    }
    // fresh and its engine were released when the try block ended, before the file is moved.
    MoveIntoPlace(temporary, file);
}

void TDatabase::Disconnect() {
    engine_.reset();
}

bool TDatabase::Connected() const {
    return bool(engine_);
}

void TDatabase::ExecDirect(const QString &sql, TStatementKind kind) {
    Engine().Exec(sql, kind);
}

bool TDatabase::HasTable(const QString &name) {
    return Engine().HasTable(name);
}

bool TDatabase::HasIndex(const QString &name) {
    return Engine().HasIndex(name);
}

bool TDatabase::Writable() {
    return !Engine().ReadOnly();
}

bool TDatabase::TryExecDirect(const QString &sql) {
    return Engine().TryExec(sql);
}

QDateTime TDatabase::Now() {
    return Engine().Now();
}

db_detail::Engine &TDatabase::Engine() {
    return *SharedEngine();
}

std::shared_ptr<db_detail::Engine> TDatabase::SharedEngine() {
    // Each accessor connects on demand through here, so a statement after a failed connection
    // tries again.
    Connect();
    return engine_;
}

namespace {
std::shared_ptr<TDatabase> &DefaultSlot() {
    // One slot for the whole process, set and read without a lock.
    static std::shared_ptr<TDatabase> database;
    return database;
}
} // namespace

TDatabase *DefaultDatabase() {
    return DefaultSlot().get();
}

void SetDefaultDatabase(std::shared_ptr<TDatabase> database) {
    DefaultSlot() = std::move(database);
}

bool RegisterBusy() {
    return db_detail::ServerWaitInProgress();
}
