// Registers made before the history gain it on first open where the connection may make it;
// where it may not, or the history table is damaged, the officer is told once and saves go on.
#include "engines.h"
#include "other_program.h"
#include "temp_register.h"

#include "db/query.h"
#include "history/history_schema.h"
#include "history/keep_history.h"
#include "register/register_file.h"
#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char kOldFileSchema[] =
    "CREATE TABLE dat (qysh VARCHAR(20), qymc VARCHAR(80), frxm VARCHAR(20), lxdh VARCHAR(30), "
    "gmrq DATE, gmts INTEGER, glry VARCHAR(20));"
    "CREATE UNIQUE INDEX dat_qysh ON dat (qysh COLLATE NOCASE);"
    "INSERT INTO dat (qysh) VALUES ('OLD1');";

// A register of the kind a version without history made, and the program's connection to it.
class OldRegister : public OnEachEngine {
  protected:
    OldRegister() {
        if (GetParam() == TEngine::File) {
            QFile::remove(Path());
            OtherProgram(TEngine::File, Path(), true).Exec(QString::fromLatin1(kOldFileSchema));
        } else {
            std::shared_ptr<TDatabase> plain = TDatabase::Server(server_.Connection());
            CreateServerSchema(*plain);
            plain->ExecDirect(QStringLiteral("INSERT INTO dat (qysh) VALUES ('OLD1')"));
        }
    }
    ~OldRegister() override { SetDefaultDatabase(nullptr); }

    QString Path() const { return dir_.filePath(QStringLiteral("dat.sqlite")); }
    QString Target(const QString &role = {}) const {
        return GetParam() == TEngine::File ? Path() : server_.Connection(role);
    }
    // The program's connection, as the officer `role` (the server's superuser without one).
    std::shared_ptr<TDatabase> Open(const QString &role = {}) {
        auto database = GetParam() == TEngine::File ? MakeRegisterDatabase(Path())
                                                    : MakeServerRegisterDatabase(server_.Connection(role));
        database->Connect();
        SetDefaultDatabase(database);
        return database;
    }
    // A save through the live listing, as the grid makes one.
    void Rename(const QString &taxNo, const QString &name) {
        TQuery query;
        query.RequestLive = true;
        SetStatement(query, QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat"));
        query.Open();
        ASSERT_TRUE(query.Locate(QStringLiteral("qysh"), taxNo, {}));
        query.Edit();
        query.FieldValues["qymc"] = name;
        query.Post();
    }
    QString Name(OtherProgram &other, const QString &taxNo) {
        return other.Scalar(QStringLiteral("select qymc from dat where qysh='%1'").arg(taxNo));
    }
    bool HasHistoryTable(OtherProgram &other) {
        return GetParam() == TEngine::File
                   ? !other.Scalar(QStringLiteral("select name from sqlite_master where name='dat_history'")).isEmpty()
                   : other.Scalar(QStringLiteral("select to_regclass('dat_history') is not null")) == "t";
    }

    QTemporaryDir dir_;
    ServerDatabase server_;
};

TEST_P(OldRegister, GainsTheHistoryOnFirstOpenAndKeepsEveryoneSChanges) {
    OtherProgram other(GetParam(), Target());
    ASSERT_FALSE(HasHistoryTable(other));
    auto database = Open();
    EXPECT_TRUE(HistoryKept(*database));
    EXPECT_FALSE(HistoryOffNotice(*database)) << "nothing to tell";
    EXPECT_EQ(other.Scalar(QStringLiteral("select count(*) from dat_history")), "0") << "the past is not invented";
    Rename(QStringLiteral("OLD1"), QStringLiteral("老企业"));
    other.Exec(QStringLiteral("update dat set glry='王五' where qysh='OLD1'"));
    const auto entries = other.Rows(QStringLiteral("select via, kind, qysh from dat_history order by id"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (QStringList{"grid", "update", "OLD1"}));
    EXPECT_EQ(entries[1], (QStringList{"other", "update", "OLD1"}));
    // What an entry holds: the change's circumstances and the seven columns of `dat`, nothing
    // else (no connection's settings, no password).
    const QString columns =
        GetParam() == TEngine::File
            ? other.Scalar(QStringLiteral("select group_concat(name, ',') from (select name from "
                                          "pragma_table_info('dat_history') order by cid)"))
            : other.Scalar(QStringLiteral("select string_agg(column_name, ',' order by ordinal_position) "
                                          "from information_schema.columns where table_name='dat_history'"));
    EXPECT_EQ(columns, QString::fromLatin1(kHistoryColumns));
    // A second program's open finds it whole and changes nothing.
    database->Disconnect();
    auto again = Open();
    EXPECT_TRUE(HistoryKept(*again));
    EXPECT_EQ(other.Scalar(QStringLiteral("select count(*) from dat_history")), "2");
}

// An earlier version's trigger on updates: on a file it came to every update, the day's refresh
// too; on a server it came once for each row, an import's batch of hundreds of rows included.
TEST_P(OldRegister, AnEarlierUpdateTriggerIsReplacedAtOpen) {
    const bool file = GetParam() == TEngine::File;
    Open()->Disconnect();
    {
        OtherProgram other(GetParam(), Target());
        other.Exec(QStringLiteral("INSERT INTO dat (qysh) VALUES ('OLD2')"));
        other.Exec(file ? QStringLiteral("DROP TRIGGER dat_history_updated")
                        : QStringLiteral("DROP TRIGGER dat_history_updated ON dat"));
        other.Exec(file ? QStringLiteral("CREATE TRIGGER dat_history_updated AFTER UPDATE ON dat BEGIN "
                                         "INSERT INTO dat_history (kind,row_key) VALUES ('update',new.rowid); END")
                        : QStringLiteral("CREATE TRIGGER dat_history_updated AFTER UPDATE OF qysh,qymc,frxm,lxdh,gmrq,"
                                         "glry ON dat FOR EACH ROW EXECUTE FUNCTION ruvo_dat_history()"));
        if (file)
            ASSERT_TRUE(other.ReachesTheHistory(QStringLiteral("update dat set gmts=1")));
        else
            ASSERT_EQ(other.HistoryCalls(QStringLiteral("update dat set glry='某人'")), 2);
    }
    auto database = Open();
    EXPECT_TRUE(HistoryKept(*database));
    OtherProgram other(GetParam(), Target());
    if (file)
        EXPECT_FALSE(other.ReachesTheHistory(QStringLiteral("update dat set gmts=1")));
    else
        EXPECT_EQ(other.HistoryCalls(QStringLiteral("update dat set glry='某人'")), 1);
    Rename(QStringLiteral("OLD1"), QStringLiteral("新的触发器"));
    EXPECT_EQ(other.Rows(QStringLiteral("select qysh, new_qymc from dat_history where kind='update'")),
              (std::vector<QStringList>{{QStringLiteral("OLD1"), QStringLiteral("新的触发器")}}));
}

TEST_P(OldRegister, ADamagedHistoryTableIsToldOnceAndSavesGoOn) {
    Open()->Disconnect();
    {
        OtherProgram other(GetParam(), Target());
        other.Exec(QStringLiteral("DROP TABLE dat_history"));
        other.Exec(QStringLiteral("CREATE TABLE dat_history (id integer, remark text)"));
    }
    auto database = Open();
    EXPECT_FALSE(HistoryKept(*database));
    const std::optional<QString> notice = HistoryOffNotice(*database);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(QStringLiteral("已损坏"))) << notice->toStdString();
    EXPECT_FALSE(HistoryOffNotice(*database)) << "told once";
    Rename(QStringLiteral("OLD1"), QStringLiteral("照常保存"));
    OtherProgram other(GetParam(), Target());
    EXPECT_EQ(Name(other, QStringLiteral("OLD1")), "照常保存");
    // Another program's saves go on as well.
    EXPECT_EQ(other.Failure(QStringLiteral("update dat set glry='赵六' where qysh='OLD1'")), "");
    EXPECT_EQ(other.Scalar(QStringLiteral("select count(*) from dat_history")), "0") << "the damaged table is left alone";
    // A new connection of the same program does not tell it again.
    database->Disconnect();
    database->Connect();
    EXPECT_FALSE(HistoryOffNotice(*database));
}

TEST_P(OldRegister, AHistoryTableGoneIsMadeAgainAtTheNextOpen) {
    Open()->Disconnect();
    OtherProgram other(GetParam(), Target());
    other.Exec(QStringLiteral("DROP TABLE dat_history"));
    if (GetParam() == TEngine::Server) {
        EXPECT_EQ(other.Failure(QStringLiteral("update dat set glry='赵六' where qysh='OLD1'")), "")
            << "the server's trigger never stops a save";
    }
    auto database = Open();
    EXPECT_TRUE(HistoryKept(*database));
    Rename(QStringLiteral("OLD1"), QStringLiteral("又有记录"));
    EXPECT_EQ(other.Scalar(QStringLiteral("select count(*) from dat_history")), "1");
}

RUN_ON_EACH_ENGINE(OldRegister);

// A role that may write `dat` but not add to its schema: told once, and it works on without history.
class OfficerWithoutRights : public ::testing::Test {
  protected:
    ServerDatabase server_;
};

TEST_F(OfficerWithoutRights, IsToldOnceAndSavesWork) {
    {
        std::shared_ptr<TDatabase> plain = TDatabase::Server(server_.Connection());
        CreateServerSchema(*plain);
        plain->ExecDirect(QStringLiteral("INSERT INTO dat (qysh) VALUES ('OLD1')"));
    }
    const QString role = server_.AddRole();
    RawConnection admin(server_.Connection());
    for (const QString &grant : {QStringLiteral("GRANT USAGE ON SCHEMA public TO %1"),
                                 QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON dat TO %1")})
        admin.Exec(grant.arg(role));
    auto database = MakeServerRegisterDatabase(server_.Connection(role));
    database->Connect();
    SetDefaultDatabase(database);
    EXPECT_FALSE(HistoryKept(*database));
    const std::optional<QString> notice = HistoryOffNotice(*database);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(QStringLiteral("无权"))) << notice->toStdString();
    EXPECT_FALSE(HistoryOffNotice(*database));
    {
        TQuery query;
        query.RequestLive = true;
        SetStatement(query, QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat"));
        query.Open();
        query.Edit();
        query.FieldValues["qymc"] = QStringLiteral("照常");
        query.Post();
    }
    EXPECT_EQ(admin.Scalar(QStringLiteral("select qymc from dat")), QStringLiteral("照常"));
    EXPECT_EQ(admin.Scalar(QStringLiteral("select to_regclass('dat_history') is null")), QStringLiteral("t"));
    SetDefaultDatabase(nullptr);

    // Once a role that may has opened it, the officer's saves are kept, as the officer's.
    auto owner = MakeServerRegisterDatabase(server_.Connection());
    owner->Connect();
    database->Disconnect();
    database->Connect();
    EXPECT_TRUE(HistoryKept(*database));
    RawConnection(server_.Connection(role)).Exec(QStringLiteral("UPDATE dat SET glry='officer'"));
    EXPECT_EQ(admin.Scalar(QStringLiteral("select who from dat_history")), role);
}

} // namespace
