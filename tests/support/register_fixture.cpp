/*
 * Opens a register's SQLite file directly, beside the program's own connection. A missing file is
 * first made through the program's database code, so its schema matches. Statement prepares one
 * SQL string, binds values and finalizes on scope exit. SQLite errors become gtest failures rather
 * than exceptions, so the test goes on and reports them. Lock and Unlock hold and release an
 * exclusive transaction.
 */
#include "support/register_fixture.h"

#include "register/register_file.h"
#include "sysutils/datetime.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <cmath>

namespace {

// A prepared statement freed at the end of its scope.
class Statement {
  public:
    Statement(sqlite3 *db, const char *sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    void Bind(int index, const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is freed when Bind returns.
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, std::optional<int> number) {
        if (number)
            sqlite3_bind_int(stmt_, index, *number);
        else
            sqlite3_bind_null(stmt_, index);
    }
    int Step() { return sqlite3_step(stmt_); }
    sqlite3_stmt *Handle() const { return stmt_; }

  private:
    sqlite3_stmt *stmt_ = nullptr;
};

} // namespace

RegisterFixture::RegisterFixture(const QString &path) {
    if (!QFile::exists(path)) {
        // The program's own creation, so the fixture has the schema a new register gets.
        auto database = MakeRegisterDatabase(path);
        database->Connect();
        database->Disconnect();
    }
    // The file is opened read-write without SQLITE_OPEN_CREATE, so it must exist by now, which the
    // step above ensures.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path.toStdString();
    // Waits up to two seconds for a lock held by the program's connection, instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
}

RegisterFixture::~RegisterFixture() {
    sqlite3_close(db_);
}

void RegisterFixture::Exec(const char *sql) const {
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
}

void RegisterFixture::AddRow(const QString &taxNo, std::optional<int> daysAgo, std::optional<int> dayCount) {
    Statement insert(db_, "insert into dat (qysh, gmrq, gmts) values (?, ?, ?)");
    insert.Bind(1, taxNo);
    std::optional<int> purchaseDay;
    // The purchase day is today's rounded day number minus daysAgo; for example, a Value of
    // 45000.6 rounds to 45001, and daysAgo 3 stores 44998.
    if (daysAgo) purchaseDay = int(std::lround(Date().Value)) - *daysAgo;
    insert.Bind(2, purchaseDay);
    insert.Bind(3, dayCount);
    EXPECT_EQ(insert.Step(), SQLITE_DONE) << sqlite3_errmsg(db_);
}

void RegisterFixture::SetDayCount(const QString &taxNo, std::optional<int> dayCount) {
    Statement update(db_, "update dat set gmts = ? where qysh = ?");
    update.Bind(1, dayCount);
    update.Bind(2, taxNo);
    EXPECT_EQ(update.Step(), SQLITE_DONE) << sqlite3_errmsg(db_);
}

std::optional<int> RegisterFixture::DayCount(const QString &taxNo) const {
    Statement select(db_, "select gmts from dat where qysh = ?");
    select.Bind(1, taxNo);
    // A missing row and a stored NULL both give none, so a caller cannot tell them apart.
    if (select.Step() != SQLITE_ROW || sqlite3_column_type(select.Handle(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int(select.Handle(), 0);
}

void RegisterFixture::Lock() {
    // An exclusive transaction takes the write lock at once, so the program's writes wait, or fail
    // as busy, until Unlock commits.
    Exec("begin exclusive");
}

void RegisterFixture::Unlock() {
    Exec("commit");
}
