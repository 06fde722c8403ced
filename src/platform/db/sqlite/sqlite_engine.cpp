#include "db/sqlite/sqlite_engine.h"

#include <cmath>
#include <sqlite3.h>

namespace db_detail {

namespace {

// How long a write waits for another program's lock before it is refused as locked.
constexpr int kBusyTimeoutMs = 2000;

// A statement borrowed from the engine's cache; reset and given back when it goes.
class SqliteStatement : public StatementCore {
  public:
    // The statement stays owned by the engine's cache; this object only borrows it until it is
    // destroyed.
    SqliteStatement(SqliteEngine *engine, sqlite3_stmt *stmt, QByteArray key)
        : engine_(engine), stmt_(stmt), key_(std::move(key)) {}
    ~SqliteStatement() override { engine_->GiveBack(key_, stmt_); }

    void Bind(int index, const Variant &value) override;
    bool Step() override;
    void Reset() override { sqlite3_reset(stmt_); }
    int ColumnCount() const override { return sqlite3_column_count(stmt_); }
    ColumnInfo Column(int column) const override {
        return ColumnFromDeclaredType(QString::fromUtf8(sqlite3_column_name(stmt_, column)),
                                      QString::fromUtf8(sqlite3_column_decltype(stmt_, column)));
    }
    qint64 Int64(int column) const override { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    Variant Value(int column, TFieldType type) const override;

  private:
    SqliteEngine *engine_;
    sqlite3_stmt *stmt_;
    QByteArray key_;
};

// Index is SQLite's 1-based parameter number. For a date, 45000.0 binds as integer 45000 and
// 45000.5 as a double; the 1e15 bound keeps the qint64 cast well inside range.
void SqliteStatement::Bind(int index, const Variant &value) {
    int rc = SQLITE_OK;
    if (const auto *text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, so the temporary UTF-8 buffer may go at the
        // end of the branch.
        rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if (const auto *whole = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *whole);
    } else if (const auto *number = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *number);
    } else if (const auto *date = std::get_if<TDateTime>(&value)) {
        // A whole day binds as an integer, so date arithmetic in statements stays whole.
        if (date->Value == std::trunc(date->Value) && std::abs(date->Value) < 1e15)
            rc = sqlite3_bind_int64(stmt_, index, qint64(date->Value));
        else
            rc = sqlite3_bind_double(stmt_, index, date->Value);
    } else {
        // Any Variant alternative not matched above, such as an empty one, binds NULL.
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK) engine_->Fail();
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Resetting before Fail leaves the statement ready for its next borrower once the exception
    // unwinds and returns it to the cache.
    sqlite3_reset(stmt_);
    engine_->Fail();
}

// Follows the stored type of this row's value, not the declared column type: an integer or float
// becomes a TDateTime only when a date is asked for, and text or blob is read as UTF-8.
Variant SqliteStatement::Value(int column, TFieldType type) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        if (type == TFieldType::ftDate) return TDateTime(double(sqlite3_column_int64(stmt_, column)));
        return sqlite3_column_int64(stmt_, column);
    case SQLITE_FLOAT:
        if (type == TFieldType::ftDate) return TDateTime(sqlite3_column_double(stmt_, column));
        return sqlite3_column_double(stmt_, column);
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
    }
    }
}

// A unique index on the column alone, compared without letter case.
constexpr char kCaseBlindKey[] =
    "select count(*) from pragma_index_list(?1) l, pragma_index_xinfo(l.name) x "
    "where l.\"unique\"=1 and l.partial=0 and x.key=1 and x.name=?2 and x.coll='NOCASE' "
    "and (select count(*) from pragma_index_xinfo(l.name) where key=1)=1";

} // namespace

// Unique and primary-key codes are checked whole first. The rest are masked with 0xff to their
// primary code, so SQLITE_BUSY_SNAPSHOT counts as Locked, and a not-null violation, masked to
// SQLITE_CONSTRAINT, counts as Other.
TDbErrorCause CauseOfResultCode(int code) {
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        return TDbErrorCause::Duplicate;
    switch (code & 0xff) {
    case SQLITE_READONLY:
        return TDbErrorCause::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TDbErrorCause::Locked;
    case SQLITE_FULL:
        return TDbErrorCause::DiskFull;
    default:
        return TDbErrorCause::Other;
    }
}

SqliteEngine::SqliteEngine(const QString &path, bool create) : path_(path) {
    // One connection per thread: SQLite's own locking of it would be wasted.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    // sqlite3_open_v2 usually returns a handle even on failure; it carries the message and must be
    // closed. With no handle, sqlite3_errstr gives the text for rc.
    if (rc != SQLITE_OK) {
        const QString message =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db_);
        throw EDatabaseError(message, CauseOfResultCode(rc));
    }
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

SqliteEngine::~SqliteEngine() {
    watch_.reset(); // it reads through the connection
    // Cached statements are finalized before the connection closes.
    for (sqlite3_stmt *stmt : std::as_const(idle_))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

// The key is the UTF-8 SQL; an idle statement is removed from idle_ while lent, so two live
// borrowers never share one handle. The statement kind is not used.
Statement SqliteEngine::Prepare(const QString &sql, TStatementKind) {
    QByteArray key = sql.toUtf8();
    if (auto it = idle_.find(key); it != idle_.end()) {
        sqlite3_stmt *stmt = it.value();
        idle_.erase(it);
        return Statement(std::make_unique<SqliteStatement>(this, stmt, std::move(key)));
    }
    sqlite3_stmt *stmt = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused.
    if (sqlite3_prepare_v3(db_, key.constData(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        Fail();
    // SQL holding only whitespace or comments prepares without error to a null statement.
    if (!stmt) throw EDatabaseError(QStringLiteral("Empty statement"));
    return Statement(std::make_unique<SqliteStatement>(this, stmt, std::move(key)));
}

// Reset and cleared bindings mean a reused statement never sees the previous borrower's
// parameters.
void SqliteEngine::GiveBack(const QByteArray &key, sqlite3_stmt *stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // A statement borrowed twice at once: the second copy is not kept.
    if (idle_.contains(key))
        sqlite3_finalize(stmt);
    else
        idle_.insert(key, stmt);
}

// sqlite3_exec runs each statement of a semicolon-separated script in turn; the error text it
// allocates is copied, then freed with sqlite3_free.
void SqliteEngine::Exec(const QString &sql, TStatementKind) {
    char *error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        throw EDatabaseError(message, CauseOfResultCode(sqlite3_extended_errcode(db_)));
    }
}

// Tries the SQL once as a single transaction without waiting on locks: a busy file fails at once,
// any transaction left open is rolled back, and the usual timeout is restored either way. Any
// EDatabaseError gives false.
bool SqliteEngine::TryExec(const QString &sql) {
    sqlite3_busy_timeout(db_, 0);
    bool done = true;
    try {
        Exec(QStringLiteral("BEGIN;%1;COMMIT;").arg(sql));
    } catch (const EDatabaseError &) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        done = false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return done;
}

// The channel name is ignored: all listeners share one FileWatch created on first use, and each is
// called with an empty argument, since a version change does not say which rows moved.
void SqliteEngine::Listen(const QString &, RowsChanged changed) {
    if (!watch_) watch_ = std::make_unique<FileWatch>([this] { return DataVersion(); });
    watch_->Add([changed = std::move(changed)] { changed({}); });
}

std::optional<qint64> SqliteEngine::DataVersion() {
    // A look never waits for a writer: the file being written is looked at again next time.
    sqlite3_busy_timeout(db_, 0);
    std::optional<qint64> version;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    // sqlite3_finalize on a null statement is harmless, so a failed prepare needs no separate
    // path.
    sqlite3_finalize(stmt);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return version;
}

// Rows changed by the connection's most recent INSERT, UPDATE or DELETE.
qint64 SqliteEngine::Changes() const {
    return sqlite3_changes64(db_);
}

// sqlite3_db_readonly gives -1 for an unknown database name, which reads here as writable.
bool SqliteEngine::ReadOnly() {
    return sqlite3_db_readonly(db_, "main") == 1;
}

// The name is compared case-insensitively, so HasTable("Items") finds a table named items.
bool SqliteEngine::HasSchemaObject(const char *type, const QString &name) {
    Statement stmt =
        Prepare(QStringLiteral("select 1 from sqlite_master where type=? and name=? collate nocase"));
    stmt.Bind(1, QString::fromLatin1(type));
    stmt.Bind(2, name);
    return stmt.Step();
}

bool SqliteEngine::HasTable(const QString &name) {
    return HasSchemaObject("table", name);
}

bool SqliteEngine::HasIndex(const QString &name) {
    return HasSchemaObject("index", name);
}

std::vector<ColumnInfo> SqliteEngine::TableColumns(const QString &table) {
    Statement stmt = Prepare(QStringLiteral("select name, type from pragma_table_info(?)"));
    stmt.Bind(1, table);
    return DeclaredColumns(stmt);
}

// Counts unique, non-partial indexes whose sole key column is `column` with NOCASE collation; true
// when at least one exists.
bool SqliteEngine::HasCaseBlindUniqueKey(const QString &table, const QString &column) {
    Statement stmt = Prepare(QString::fromLatin1(kCaseBlindKey));
    stmt.Bind(1, table);
    stmt.Bind(2, column);
    return stmt.Step() && stmt.Int64(0) > 0;
}

// The extended code lets CauseOfResultCode tell a unique or primary-key violation apart from other
// constraint errors.
void SqliteEngine::Fail() const {
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)),
                         CauseOfResultCode(sqlite3_extended_errcode(db_)));
}

} // namespace db_detail
