#include "db/database.h"

#include "db/engine.h"
#include "sysutils/exceptions.h"

#include <QDir>
#include <QFileInfo>

TDatabase::TDatabase(QString path, ConnectHook onConnect)
    : path_(std::move(path)), onConnect_(std::move(onConnect)) {}

TDatabase::~TDatabase() = default;

void TDatabase::Connect() {
    if (engine_) return;
    const QString file = QDir::current().absoluteFilePath(path_);
    // An existing file is opened without the right to create, so nothing is made in its place.
    const bool created = !QFileInfo::exists(file);
    engine_ = std::make_shared<db_detail::Engine>(file, created);
    if (!onConnect_) return;
    try {
        onConnect_(*this, created);
    } catch (...) {
        engine_.reset();
        throw;
    }
}

void TDatabase::Disconnect() {
    engine_.reset();
}

bool TDatabase::Connected() const {
    return bool(engine_);
}

void TDatabase::ExecDirect(const QString &sql) {
    Engine().Exec(sql);
}

bool TDatabase::HasTable(const QString &name) {
    return Engine().HasTable(name);
}

db_detail::Engine &TDatabase::Engine() {
    return *SharedEngine();
}

std::shared_ptr<db_detail::Engine> TDatabase::SharedEngine() {
    Connect();
    return engine_;
}

namespace {
std::shared_ptr<TDatabase> &DefaultSlot() {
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
