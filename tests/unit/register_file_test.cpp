#include "db/query.h"
#include "register/register_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QStringList Entries(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Contents(const QString &path) {
    QFile file(path);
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
    EXPECT_THROW(query.Post(), EDatabaseError) << "new registers refuse a tax number twice";
    query.Cancel();
    query.Append();
    query.Post();
    query.Append();
    query.Post(); // blank rows are allowed
    EXPECT_EQ(query.RecordCount(), 3);
    query.Close();
    SetDefaultDatabase(nullptr);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(RegisterFile, ARelativeNameIsFoundInTheWorkingDirectoryWhenFirstUsed) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    auto database = MakeRegisterDatabase();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    database->Connect();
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
        {"text", [](const QString &p) { WriteFile(p, "qysh,qymc\n91110108,公司\n"); }, "cannot be read"},
        {"empty file", [](const QString &p) { WriteFile(p, ""); }, "holds no table dat"},
        {"other tables",
         [](const QString &p) { MakeSqliteFile(p, "create table other (x); insert into other values (1);"); },
         "holds no table dat"},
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
        for (int attempt = 0; attempt < 2; ++attempt) {
            TQuery query;
            query.SQL->Add(QStringLiteral("update dat set gmts=(gmrq-:date)*-1"));
            query.Params[0].SetAsDate(Date());
            try {
                query.ExecSQL();
                ADD_FAILURE() << "the statement ran";
            } catch (const EDatabaseError &e) {
                EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
            }
            EXPECT_FALSE(database->Connected());
        }
        SetDefaultDatabase(nullptr);
        EXPECT_EQ(Contents(path), before);
        EXPECT_EQ(Entries(dir), filesBefore);
    }
}

} // namespace
