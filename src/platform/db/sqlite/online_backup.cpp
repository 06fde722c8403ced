/*
 * Makes a consistent copy of a live SQLite file: Copy opens the source read-only and the target
 * for creation, then runs the online backup in one step, while BackUpDatabaseFile deletes a
 * partial target on any failure.
 */
#include "db/sqlite/online_backup.h"

#include "sysutils/exceptions.h"

#include <QFile>
#include <sqlite3.h>

namespace {

class Connection {
  public:
    Connection(const QString &path, int flags) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK) Fail();
        sqlite3_busy_timeout(db_, 1000);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    sqlite3 *get() const { return db_; }
    // A null handle means sqlite3_open_v2 could not allocate one, so there is no message to read.
    [[noreturn]] void Fail() const {
        throw EDatabaseError(db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory"));
    }

  private:
    sqlite3 *db_ = nullptr;
};

void Copy(const QString &source, const QString &target) {
    const Connection from(source, SQLITE_OPEN_READONLY);
    const Connection to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    // A failed backup_init leaves its error on the destination connection, hence the target's
    // message.
    if (!backup) to.Fail();
    // One step copies every page; a writer holding the source is waited for by the busy timeout.
    const int rc = sqlite3_backup_step(backup, -1);
    // Finish runs before rc is checked, so the backup object is freed on failure too.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw EDatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
}

} // namespace

void BackUpDatabaseFile(const QString &source, const QString &target) {
    try {
        Copy(source, target);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}
