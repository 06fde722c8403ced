/*
 * Tests how the register file is opened through MakeRegisterDatabase. A missing or empty file
 * becomes a new register with the schema. A file that is not a register is refused and left byte
 * for byte as it was. A creation cut short by the file size limit leaves nothing behind, an older
 * register gains only the new indexes and the history, and a read-only one is read unchanged.
 * Helpers list a temporary directory, read and write raw bytes, build SQLite files through the C
 * API, and dump sqlite_master, so tests can compare files and schemas before and after. Most tests
 * set the default database, run TQuery statements and then reset it to nullptr.
 */
#include "db/query.h"
#include "register/register_file.h"
#include "register/statements.h"
#include "support/permissions_enforced.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

QStringList Entries(const QTemporaryDir &dir) {
    // Hidden files are included and names are sorted, so any file left beside the register shows
    // up when two listings are compared.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Contents(const QString &path) {
    QFile file(path);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in void functions. A
    // failed open yields empty contents.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A SQLite database made outside the program, holding only the tables given.
void MakeSqliteFile(const QString &path, const char *sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(RegisterFile, AMissingRegisterIsCreatedWithTheSchema) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
    // Queries that set no Database use this default one.
    SetDefaultDatabase(MakeRegisterDatabase(path));
    TQuery query;
    query.RequestLive = true;
    query.SQL->Add(QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_EQ(query.FieldCount(), 7);
    query.Append();
    query.FieldValues["qysh"] = QStringLiteral("X1");
    query.Post();
    query.Append();
    query.FieldValues["qysh"] = QStringLiteral("x1");
    // "x1" differs from "X1" only in letter case, and a new register refuses it.
    EXPECT_THROW(query.Post(), EDatabaseError) << "new registers refuse a tax number twice";
    query.Cancel();
    query.Append();
    // A row with no tax number posts. The two blank rows do not collide with each other, so the
    // count is X1 plus two blanks, 3.
    query.Post();
    query.Append();
    query.Post(); // blank rows are allowed
    EXPECT_EQ(query.RecordCount(), 3);
    query.Close();
    // The default is reset before the file's existence is checked.
    SetDefaultDatabase(nullptr);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(RegisterFile, ARelativeNameIsFoundInTheWorkingDirectoryWhenFirstUsed) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Made before the working directory changes. The relative default name is resolved only at
    // Connect, inside `dir`.
    auto database = MakeRegisterDatabase();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    database->Connect();
    // The old directory is restored at once. The checks then use absolute paths into `dir`.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("dat.sqlite"))));
    EXPECT_TRUE(database->HasTable(QStringLiteral("dat")));
}

TEST(RegisterFile, AFileThatIsNotARegisterIsRefusedAndLeftAsItWas) {
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
        const char *reason;
    } cases[] = {
        {"text", [](const QString &p) { WriteFile(p, "qysh,qymc\n91110108,公司\n"); }, "读不出来，它可能不是登记簿"},
        {"other tables",
         [](const QString &p) { MakeSqliteFile(p, "create table other (x); insert into other values (1);"); },
         "不是登记簿：里面没有 dat 表"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
        c.make(path);
        const QByteArray before = Contents(path);
        const QStringList filesBefore = Entries(dir);
        auto database = MakeRegisterDatabase(path);
        SetDefaultDatabase(database);
        // Two attempts show the refusal repeats and no connection is left open after a failure.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TQuery query;
            // The statement's single marker, :date, becomes Params[0].
            query.SQL->Add(QStringLiteral("update dat set gmts=(gmrq-:date)*-1"));
            query.Params[0].SetAsDate(Date());
            try {
                query.ExecSQL();
                ADD_FAILURE() << "the statement ran";
            } catch (const EDatabaseError &e) {
                EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << e.Message().toStdString();
            }
            EXPECT_FALSE(database->Connected());
        }
        SetDefaultDatabase(nullptr);
        // Identical bytes and an unchanged directory listing show nothing was written or created
        // beside the file.
        EXPECT_EQ(Contents(path), before);
        EXPECT_EQ(Entries(dir), filesBefore);
    }
}

// The statements of the schema, as the engine keeps them: what a register holds apart from rows.
QStringList Schema(const QString &path) {
    TDatabase database(path);
    TQuery query;
    query.Database = &database;
    // SQLite stores a null `sql` for indexes it creates itself, so coalesce shows their name
    // instead.
    query.SQL->Add(QStringLiteral("select coalesce(sql, name) from sqlite_master order by name"));
    query.Open();
    QStringList statements;
    for (; !query.Eof(); query.Next())
        statements << query.Fields(0)->AsString();
    return statements;
}

int RowsOf(const QString &path) {
    // Opening through MakeRegisterDatabase also creates or upgrades the file, so other tests call
    // RowsOf for that side effect.
    SetDefaultDatabase(MakeRegisterDatabase(path));
    TQuery query;
    query.SQL->Add(QStringLiteral("select qysh from dat"));
    query.Open();
    const int rows = query.RecordCount();
    query.Close();
    SetDefaultDatabase(nullptr);
    return rows;
}

TEST(RegisterFile, AnEmptyFileIsTakenForAMissingOneAndMadeANewRegister) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
    WriteFile(path, ""); // what an interrupted creation by an older program left
    EXPECT_EQ(RowsOf(path), 0);
    // The exact-text index is part of the new schema, so its presence shows the empty file was
    // rebuilt.
    EXPECT_TRUE(Schema(path).contains(QStringLiteral("CREATE INDEX dat_qysh_text ON dat (qysh)")));
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("dat.sqlite")});
}

// Writing stops at the file size limit, as on a full disk; SIGXFSZ would end the test.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // With SIGXFSZ ignored, a write past the limit fails instead of ending the process. The
        // previous handler and limit are saved here, and the destructor puts both back.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered, to `bytes`.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(RegisterFile, ACreationCutShortLeavesNoRegisterAndTheNextStartMakesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
    auto database = MakeRegisterDatabase(path);
    {
        // A 4096-byte limit is too small for creating the register, so Connect fails.
        FileSizeLimit onePage(4096);
        EXPECT_THROW(database->Connect(), EDatabaseError);
    }
    EXPECT_FALSE(database->Connected());
    // An empty list: neither the register nor a journal is left behind.
    EXPECT_EQ(Entries(dir), QStringList()) << "neither the register nor a piece of it stays";
    // Once the limit is lifted, the same database object connects and creates the register.
    database->Connect();
    EXPECT_TRUE(database->HasTable(QStringLiteral("dat")));
}

// A register as made before the exact-text index, holding one row.
void MakeOlderRegister(const QString &path) {
    // Has the unique NOCASE index and the date and day-count indexes, but neither the exact-text
    // index nor the officer index.
    MakeSqliteFile(path,
                   "CREATE TABLE dat (qysh VARCHAR(20), qymc VARCHAR(80), frxm VARCHAR(20), lxdh VARCHAR(30),"
                   " gmrq DATE, gmts INTEGER, glry VARCHAR(20));"
                   "CREATE UNIQUE INDEX dat_qysh ON dat (qysh COLLATE NOCASE);"
                   "CREATE INDEX dat_gmrq ON dat (gmrq); CREATE INDEX dat_gmts ON dat (gmts);"
                   "INSERT INTO dat (qysh, qymc) VALUES ('A1', '一号');");
}

TEST(RegisterFile, AnOlderRegisterGainsTheExactTextAndOfficerIndexesAndTheHistoryAndNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
    MakeOlderRegister(path);
    // Built before RowsOf upgrades the file: the old schema plus the two added indexes. It is
    // sorted so it compares with the sorted new schema.
    QStringList expected = Schema(path);
    expected << QStringLiteral("CREATE INDEX dat_qysh_text ON dat (qysh)")
             << QString::fromLatin1(kOfficerIndex);
    expected.sort();
    EXPECT_EQ(RowsOf(path), 1);
    QStringList schema = Schema(path);
    // The history's table, its index and its four triggers.
    const qsizetype before = schema.size();
    // Every statement naming dat_history is removed. The count must be 6: one table, one index and
    // four triggers. What remains must equal `expected` exactly.
    schema.removeIf([](const QString &sql) { return sql.contains(QLatin1String("dat_history")); });
    EXPECT_EQ(before - schema.size(), 1 + 1 + 4);
    schema.sort();
    EXPECT_EQ(schema, expected);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("dat.sqlite")});
}

// The plan SQLite makes for a statement with its one name bound, as one text.
QString PlanOf(const QString &path, const char *sql) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray explain = QByteArray("explain query plan ") + sql;
    EXPECT_EQ(sqlite3_prepare_v2(db, explain.constData(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // Only the first marker is bound; any other markers stay null. Column 3 of an EXPLAIN QUERY
    // PLAN row is its detail text.
    if (sqlite3_bind_parameter_count(stmt) > 0) sqlite3_bind_text(stmt, 1, "王五", -1, SQLITE_STATIC);
    QStringList plan;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return plan.join(QStringLiteral("; "));
}

// Names are compared trimmed: a plain index on the column would not serve that, so every
// officer statement has to reach the index on the same expression, in a new register and in
// an older one alike.
TEST(RegisterFile, EveryOfficerStatementIsReadThroughTheOfficerIndex) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older register" : "new register");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
        if (older) MakeOlderRegister(path);
        // Called only to create or upgrade the register; the count itself is not what is checked.
        EXPECT_GE(RowsOf(path), 0);
        for (const char *sql :
             {kOfficerOver55Count, kOfficerOver50Count, kOfficerOrderedListing, kOfficerNames}) {
            const QString plan = PlanOf(path, sql);
            // Each plan must use dat_officer and must not scan the dat table.
            EXPECT_TRUE(plan.contains(QStringLiteral("INDEX dat_officer"))) << sql << "\n"
                                                                            << plan.toStdString();
            EXPECT_FALSE(plan.contains(QStringLiteral("SCAN dat"))) << sql << "\n" << plan.toStdString();
        }
    }
}

TEST(RegisterFile, AnOlderRegisterThatIsReadOnlyIsReadAndLeftAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dat.sqlite"));
    MakeOlderRegister(path);
    // The file is readable by all and writable by none.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = Contents(path);
    {
        PermissionsEnforced enforced;
        // Inside the scope of `enforced`, the read-only older register still gives its one row.
        EXPECT_EQ(RowsOf(path), 1);
    }
    // Unchanged bytes show the upgrade was not written to the read-only file.
    EXPECT_EQ(Contents(path), before);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("dat.sqlite")});
}

} // namespace
