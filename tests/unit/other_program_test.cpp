// Posts while another program works on the same register, and the causes of a refused
// write as the officer is told them.
#include "engines.h"
#include "temp_register.h"

#include "support/full_register.h"
#include "support/raw_connection.h"
#include "ui/write_refusals.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const char kListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat";

// A register holding A1 and A2, the live listing open on A2, and a second connection to
// the same register: the other program.
class OtherProgramSetUp : public ::testing::Test {
  public:
    explicit OtherProgramSetUp(TEngine engine) : reg(engine) {}
    void SetUp() override {
        reg.AddRow(QStringLiteral("A1"), 3, 3, QStringLiteral("一号"));
        reg.AddRow(QStringLiteral("A2"), 3, 3, QStringLiteral("二号"));
        query.RequestLive = true;
        query.OnPostError = [this](TDataSet *, EDatabaseError &e, TDataAction &action) {
            refusals.push_back(e);
            action = TDataAction::daAbort;
        };
        OpenOnA2();
    }
    void OpenOnA2() {
        SetStatement(query, QString::fromLatin1(kListing));
        query.Open();
        query.Last();
        ASSERT_EQ(Text("qysh"), "A2");
        ASSERT_EQ(Text("qymc"), "二号"); // as the officer sees it
    }
    QString Text(const char *column) const {
        return query.FieldByName(QString::fromLatin1(column))->AsString();
    }
    QString Stored(const char *column, const char *taxNo) {
        const Variant value =
            reg.Scalar(QStringLiteral("select %1 from dat where qysh=?").arg(QString::fromLatin1(column)),
                       {QString::fromLatin1(taxNo)});
        return VarIsNull(value) ? QString() : std::get<QString>(value);
    }

    TempRegister reg;
    std::shared_ptr<TDatabase> other = reg.Another();
    TQuery query;
    std::vector<EDatabaseError> refusals;
    std::unique_ptr<RawConnection> raw; // the other program, for what only the server's own SQL says
};

class OtherProgram : public ::testing::WithParamInterface<TEngine>, public OtherProgramSetUp {
  public:
    OtherProgram() : OtherProgramSetUp(GetParam()) {}
};

TEST_P(OtherProgram, AnEditOfARowItDeletedIsRefusedAndKeptPending) {
    other->ExecDirect(QStringLiteral("delete from dat where qysh='A2'"));
    query.Edit();
    query.FieldValues["qymc"] = QStringLiteral("改名");
    EXPECT_THROW(query.Post(), EAbort);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].Cause(), TDbErrorCause::RowGone);
    EXPECT_EQ(query.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Text("qymc"), "改名");
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat")), 1) << "nothing is written anywhere";
    // Reopened, the listing no longer holds the row.
    query.Close();
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
}

TEST_P(OtherProgram, OnlyTheColumnsTheEditChangedAreWritten) {
    other->ExecDirect(QStringLiteral("update dat set qymc='他改的名称' where qysh='A2'"));
    query.Edit();
    // Every column written back, as a submission does: only the date differs from what was read.
    query.FieldValues["qysh"] = QStringLiteral("A2");
    query.FieldValues["qymc"] = QStringLiteral("二号");
    query.FieldValues["gmrq"] = DaysAgo(1);
    query.Post();
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(Stored("qymc", "A2"), "他改的名称");
    EXPECT_EQ(std::get<qint64>(reg.Scalar(QStringLiteral("select gmrq from dat where qysh='A2'"))),
              qint64(DaysAgo(1).Value));
    // A column the edit did change is written, whoever changed it before.
    query.Edit();
    query.FieldValues["qymc"] = QStringLiteral("新名称");
    query.Post();
    EXPECT_EQ(Stored("qymc", "A2"), "新名称");
}

// An edit whose post may have been written without the answer coming back is read again by
// the row's key: saved only when the row holds every value the edit writes.
TEST_P(OtherProgram, AnEditReadAgainByItsKeyEndsOnlyWhenTheRowHoldsIt) {
    const auto edit = [this](const QString &name) {
        query.Edit();
        query.FieldValues["qymc"] = name;
        query.FieldValues["gmts"] = 7;
    };
    edit(QStringLiteral("改名"));
    other->ExecDirect(QStringLiteral("update dat set qymc='他改的名称', gmts=7 where qysh='A2'"));
    EXPECT_FALSE(query.EndEditIfStored()) << "other values: not saved";
    EXPECT_EQ(query.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Text("qymc"), "改名");

    other->ExecDirect(QStringLiteral("update dat set qymc='改名', gmts=3 where qysh='A2'"));
    EXPECT_FALSE(query.EndEditIfStored()) << "one value of the edit missing: not saved";
    EXPECT_EQ(query.State(), TDataSetState::dsEdit);

    other->ExecDirect(QStringLiteral("update dat set qymc='改名', gmts=7 where qysh='A2'"));
    EXPECT_TRUE(query.EndEditIfStored());
    EXPECT_EQ(query.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Text("qymc"), "改名");
    EXPECT_EQ(query.FieldByName(QStringLiteral("gmts"))->AsInteger(), 7);

    edit(QStringLiteral("再改"));
    other->ExecDirect(QStringLiteral("delete from dat where qysh='A2'"));
    EXPECT_FALSE(query.EndEditIfStored()) << "the row gone: not saved";
    EXPECT_EQ(query.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Text("qymc"), "再改");
    EXPECT_TRUE(refusals.empty());
}

// One refused write: how the register is made to refuse it, and what the officer reads.
struct Refusal {
    const char *name;
    std::function<void(OtherProgramSetUp &)> arrange;
    const char *taxNo; // a new row with this tax number; none: an edit of A2
    TDbErrorCause cause;
    QString message;
    // Where a server is made to refuse its own way (set up through its own SQL).
    std::function<void(OtherProgramSetUp &)> onServer = {};
};

void PrintTo(const Refusal &refusal, std::ostream *os) {
    *os << refusal.name;
}

class RefusedWrite : public ::testing::WithParamInterface<std::tuple<TEngine, Refusal>>,
                     public OtherProgramSetUp {
  public:
    RefusedWrite() : OtherProgramSetUp(EngineOf(GetParam())) {}
    const Refusal &TheCase() const { return std::get<1>(GetParam()); }
};

void ServerSql(OtherProgramSetUp &t, const char *sql) {
    if (!t.raw) t.raw = std::make_unique<RawConnection>(t.reg.Connection());
    t.raw->Exec(QString::fromUtf8(sql));
}

const QString kLong = QString(70, u'y');

const Refusal kRefusals[] = {
    {"Duplicate", [](OtherProgramSetUp &) {}, "a1", // the unique index ignores letter case
     TDbErrorCause::Duplicate, QStringLiteral("税号重复！")},
    {"ReadOnly",
     [](OtherProgramSetUp &t) {
         t.query.Close();
         t.reg.MakeReadOnly();
         t.OpenOnA2();
     },
     nullptr, TDbErrorCause::ReadOnly, QStringLiteral("数据文件是只读的，无法保存！")},
    {"Locked", [](OtherProgramSetUp &t) { t.other->ExecDirect(QStringLiteral("BEGIN IMMEDIATE")); }, nullptr,
     TDbErrorCause::Locked, QStringLiteral("数据文件正被其他程序占用，无法保存，请稍后再试！"),
     // Held for longer than a save may wait, then let go (so a save that waits on succeeds late).
     [](OtherProgramSetUp &t) {
         ServerSql(t, "BEGIN");
         ServerSql(t, "LOCK TABLE dat IN EXCLUSIVE MODE");
         t.raw->Send(QStringLiteral("select pg_sleep(10); COMMIT"));
     }},
    {"DiskFull", [](OtherProgramSetUp &) { FillRegisterToTheLastPage(*DefaultDatabase()); }, "NEW",
     TDbErrorCause::DiskFull, QStringLiteral("磁盘已满，无法保存！"),
     [](OtherProgramSetUp &t) {
         ServerSql(t, "CREATE FUNCTION disk_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE EXCEPTION 'could not extend file: No space left on device' USING ERRCODE = "
                      "'disk_full'; END $$");
         ServerSql(t,
                   "CREATE TRIGGER disk_full BEFORE INSERT ON dat FOR EACH ROW EXECUTE FUNCTION disk_full()");
     }},
    {"RowDeleted",
     [](OtherProgramSetUp &t) { t.other->ExecDirect(QStringLiteral("delete from dat where qysh='A2'")); },
     nullptr, TDbErrorCause::RowGone, QStringLiteral("这条记录已被其他程序删除，无法保存！")},
    {"OtherCause",
     [](OtherProgramSetUp &t) {
         t.other->ExecDirect(QStringLiteral(
             "CREATE TRIGGER no_new_rows BEFORE INSERT ON dat BEGIN SELECT RAISE(ABORT, '不收新企业'); END"));
     },
     "NEW", TDbErrorCause::Other, QStringLiteral("无法保存：不收新企业"),
     [](OtherProgramSetUp &t) {
         ServerSql(t, "CREATE FUNCTION no_new_rows() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE EXCEPTION '不收新企业'; END $$");
         ServerSql(
             t,
             "CREATE TRIGGER no_new_rows BEFORE INSERT ON dat FOR EACH ROW EXECUTE FUNCTION no_new_rows()");
     }},
};

TEST_P(RefusedWrite, NamesItsCauseAndLeavesTheRowPending) {
    const Refusal &c = TheCase();
    (reg.Engine() == TEngine::Server && c.onServer ? c.onServer : c.arrange)(*this);
    if (c.taxNo) {
        query.Append();
        query.FieldValues["qysh"] = QString::fromLatin1(c.taxNo);
    } else {
        query.Edit();
    }
    query.FieldValues["qymc"] = kLong;
    query.FieldValues["gmrq"] = DaysAgo(1);
    query.FieldValues["gmts"] = 1;
    EXPECT_THROW(query.Post(), EAbort);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].Cause(), c.cause) << refusals[0].Message().toStdString();
    EXPECT_EQ(WriteRefusalText(refusals[0]), c.message);
    EXPECT_EQ(query.State(), c.taxNo ? TDataSetState::dsInsert : TDataSetState::dsEdit);
    EXPECT_EQ(Text("qymc"), kLong);
    if (c.cause == TDbErrorCause::Locked && reg.Engine() == TEngine::File)
        other->ExecDirect(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc=?"), {kLong}), 0);
}

RUN_ON_EACH_ENGINE(OtherProgram);
RUN_CASES_ON_EACH_ENGINE(Causes, RefusedWrite, kRefusals, [](const Refusal &c) { return c.name; });

} // namespace
