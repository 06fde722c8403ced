// Posts while another program works on the same register file, and the causes of a
// refused write as the officer is told them.
#include "temp_register.h"

#include "support/full_register.h"
#include "support/permissions_enforced.h"
#include "ui/write_refusals.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const char kListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat";

// A register holding A1 and A2, the live listing open on A2, and a second connection to
// the same file: the other program.
class OtherProgram : public ::testing::Test {
  public:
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
    TDatabase other{reg.Path()};
    TQuery query;
    std::vector<EDatabaseError> refusals;
};

TEST_F(OtherProgram, AnEditOfARowItDeletedIsRefusedAndKeptPending) {
    other.ExecDirect(QStringLiteral("delete from dat where qysh='A2'"));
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

TEST_F(OtherProgram, OnlyTheColumnsTheEditChangedAreWritten) {
    other.ExecDirect(QStringLiteral("update dat set qymc='他改的名称' where qysh='A2'"));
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

// One refused write: how the register is made to refuse it, and what the officer reads.
struct Refusal {
    const char *name;
    std::function<void(OtherProgram &)> arrange;
    const char *taxNo; // a new row with this tax number; none: an edit of A2
    TDbErrorCause cause;
    QString message;
};

void PrintTo(const Refusal &refusal, std::ostream *os) {
    *os << refusal.name;
}

class RefusedWrite : public OtherProgram, public ::testing::WithParamInterface<Refusal> {
  public:
    // Read-only to this process whoever runs it, reopened so that the engine sees it so.
    void MakeReadOnly() {
        query.Close();
        DefaultDatabase()->Disconnect();
        ASSERT_TRUE(
            QFile::setPermissions(reg.Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        enforced.emplace();
        OpenOnA2();
    }
    std::optional<PermissionsEnforced> enforced;
};

const QString kLong = QString(70, u'y');

const Refusal kRefusals[] = {
    {"Duplicate", [](OtherProgram &) {}, "a1", // the unique index ignores letter case
     TDbErrorCause::Duplicate, QStringLiteral("税号重复！")},
    {"ReadOnly", [](OtherProgram &t) { static_cast<RefusedWrite &>(t).MakeReadOnly(); }, nullptr,
     TDbErrorCause::ReadOnly, QStringLiteral("数据文件是只读的，无法保存！")},
    {"Locked", [](OtherProgram &t) { t.other.ExecDirect(QStringLiteral("BEGIN IMMEDIATE")); }, nullptr,
     TDbErrorCause::Locked, QStringLiteral("数据文件正被其他程序占用，无法保存，请稍后再试！")},
    {"DiskFull", [](OtherProgram &) { FillRegisterToTheLastPage(*DefaultDatabase()); }, "NEW",
     TDbErrorCause::DiskFull, QStringLiteral("磁盘已满，无法保存！")},
    {"RowDeleted",
     [](OtherProgram &t) { t.other.ExecDirect(QStringLiteral("delete from dat where qysh='A2'")); }, nullptr,
     TDbErrorCause::RowGone, QStringLiteral("这条记录已被其他程序删除，无法保存！")},
    {"OtherCause",
     [](OtherProgram &t) {
         t.other.ExecDirect(QStringLiteral(
             "CREATE TRIGGER no_new_rows BEFORE INSERT ON dat BEGIN SELECT RAISE(ABORT, '不收新企业'); END"));
     },
     "NEW", TDbErrorCause::Other, QStringLiteral("无法保存：不收新企业")},
};

TEST_P(RefusedWrite, NamesItsCauseAndLeavesTheRowPending) {
    const Refusal &c = GetParam();
    c.arrange(*this);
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
    if (c.cause == TDbErrorCause::Locked) other.ExecDirect(QStringLiteral("ROLLBACK"));
    enforced.reset();
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc=?"), {kLong}), 0);
}

INSTANTIATE_TEST_SUITE_P(Causes, RefusedWrite, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
