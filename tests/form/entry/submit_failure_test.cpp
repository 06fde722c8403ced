// A submission that fails stops at its first refusal, keeps what the officer typed, and a
// corrected resubmission completes the same row.
#include "entry_row_fixture.h"

#include "db/database.h"
#include "support/full_register.h"

#include <QApplication>

namespace {

const QString kNew = QStringLiteral("NEW-1");

std::vector<RegisterRow> Register() {
    return {KnownEnterprise(), Enterprise(QStringLiteral("A-2"), {}, {}, 4)};
}

// What makes the register refuse the post.
enum class Obstacle {
    None,
    Locked, // another program holds the write lock
    Full,   // no room left for a row
};

struct FailureCase {
    const char *name;
    QString taxNo; // known: the edit branch; new: the append branch
    QString date, dayCount;
    Obstacle obstacle;
    QString message;
    QMessageBox::Icon icon;
    int columnsWritten; // qysh, qymc, frxm, gmrq, gmts, glry: how many the failure let through
};

constexpr auto kNone = Obstacle::None;
const QString kLocked = QStringLiteral("数据文件正被其他程序占用，无法保存，请稍后再试！");
const QString kGmrqRefused = QStringLiteral("Invalid value for field 'gmrq'");
const QString kGmtsRefused = QStringLiteral("Invalid value for field 'gmts'");
constexpr auto kError = QMessageBox::Critical;

// The default handler ends a message that closes on a letter with a full stop.
const FailureCase kFailures[] = {
    {"EditBranchDateNotADate", kKnownTaxNo, "abc", "0", kNone, "'abc' is not a valid date.", kError, 3},
    {"EditBranchEmptyDate", kKnownTaxNo, "", "0", kNone, "'' is not a valid date.", kError, 3},
    {"AppendBranchDateRefused", kNew, "abc", "0", kNone, kGmrqRefused, kError, 3},
    {"AppendBranchEmptyDate", kNew, "", "0", kNone, kGmrqRefused, kError, 3},
    {"EditBranchEmptyDayCount", kKnownTaxNo, DateText(-2), "", kNone, kGmtsRefused, kError, 4},
    {"AppendBranchDayCountNotANumber", kNew, DateText(-2), "两天", kNone, kGmtsRefused, kError, 4},
    // A refused post names its cause, in the program's own box.
    {"EditBranchRegisterLocked", kKnownTaxNo, DateText(-2), "2", Obstacle::Locked, kLocked,
     QMessageBox::NoIcon, 6},
    {"AppendBranchRegisterLocked", kNew, DateText(-2), "2", Obstacle::Locked, kLocked, QMessageBox::NoIcon,
     6},
    {"AppendBranchDiskFull", kNew, DateText(-2), "2", Obstacle::Full, "磁盘已满，无法保存！",
     QMessageBox::NoIcon, 6},
};

class SubmitFailure : public EntryRowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SubmitFailure, StopsAtTheFirstRefusalAndTheCorrectedResubmissionCompletesTheRow) {
    const FailureCase &c = GetParam();
    const bool appending = c.taxNo == kNew;
    Start(Register());
    // Off the tax-number column, so that the lookups post nothing of their own.
    ClickCell(1, 0);
    Fill(form->Edit1, c.taxNo);
    Enter();
    Fill(form->Edit2, QStringLiteral("新名称"));
    Fill(form->Edit4, c.date);
    Fill(form->Edit5, c.dayCount);
    const QStringList typed = EntryTexts();
    const int level = AlertLevel;
    std::optional<TDatabase> otherProgram;
    if (c.obstacle == Obstacle::Locked) {
        otherProgram.emplace(RegisterPath());
        otherProgram->ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
    }
    if (c.obstacle == Obstacle::Full) FillRegisterToTheLastPage(*DefaultDatabase());
    shell.Clear();

    Click(form->BitBtn1);

    ASSERT_EQ(boxes.Texts(), QStringList{c.message});
    EXPECT_EQ(boxes.boxes[0].Icon, c.icon);
    EXPECT_EQ(form->Query1->State(), appending ? TDataSetState::dsInsert : TDataSetState::dsEdit);
    // The pending row holds the columns written before the refusal, and no more.
    EXPECT_EQ(Current(QStringLiteral("qysh")), c.taxNo);
    EXPECT_EQ(Current(QStringLiteral("qymc")), QStringLiteral("新名称"));
    EXPECT_EQ(Current(QStringLiteral("gmrq")), c.columnsWritten >= 4 ? c.date
                                               : appending           ? QString()
                                                                     : DateText(-10));
    EXPECT_EQ(Current(QStringLiteral("gmts")), c.columnsWritten >= 5 ? c.dayCount
                                               : appending           ? QString()
                                                                     : "10");
    EXPECT_EQ(EntryTexts(), typed);
    EXPECT_EQ(LastSavedTaxNo, QString());
    EXPECT_EQ(AlertLevel, level);
    EXPECT_TRUE(shell.calls.empty()) << "the level is not re-evaluated";
    if (otherProgram) otherProgram->ExecDirect(QStringLiteral("COMMIT"));
    if (c.obstacle == Obstacle::Full) EmptyRegisterOfFillers(*DefaultDatabase());
    EXPECT_EQ(Stored(), Register());

    Fill(form->Edit4, DateText(-2));
    Fill(form->Edit5, QStringLiteral("2"));
    Click(form->BitBtn1);

    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(u'|').toStdString();
    std::vector<RegisterRow> completed = Register();
    const RegisterRow saved =
        Enterprise(c.taxNo, QStringLiteral("新名称"), appending ? QString() : QStringLiteral("张三"), 2,
                   QStringLiteral("李四"));
    if (appending)
        completed.push_back(saved);
    else
        completed[0] = saved;
    EXPECT_EQ(Stored(), completed);
    EXPECT_EQ(LastSavedTaxNo, c.taxNo);
    EXPECT_EQ(EntryTexts(), QStringList(6, QString()));
}

// Another program deletes the enterprise's row between the lookup of the submission and its write.
void DeleteOnFirstMove(TForm1 *form, const QString &registerPath, const QString &taxNo) {
    auto afterScroll = form->Query1->AfterScroll;
    auto armed = std::make_shared<bool>(true);
    form->Query1->AfterScroll = [=](TDataSet *dataSet) {
        if (std::exchange(*armed, false)) {
            TDatabase otherProgram(registerPath);
            TQuery remove;
            remove.Database = &otherProgram;
            remove.SQL->Add(QStringLiteral("delete from dat where qysh=:qysh"));
            remove.Params[0].SetAsString(taxNo);
            remove.ExecSQL();
        }
        afterScroll(dataSet);
    };
}

TEST_F(EntryRowTest, ASubmissionToARowAnotherProgramDeletedIsRefusedAndTheNextStepDropsTheRow) {
    Start(Register());
    ClickCell(1, 0);
    Fill(form->Edit1, kKnownTaxNo);
    Enter();
    Fill(form->Edit4, DateText(-2));
    Fill(form->Edit5, QStringLiteral("2"));
    const QStringList typed = EntryTexts();
    DeleteOnFirstMove(form, RegisterPath(), kKnownTaxNo);

    Click(form->BitBtn1);

    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("这条记录已被其他程序删除，无法保存！")});
    EXPECT_EQ(EntryTexts(), typed) << "nothing the officer typed is lost";
    EXPECT_EQ(LastSavedTaxNo, QString());
    EXPECT_EQ(Stored(), std::vector<RegisterRow>{Register()[1]});

    // The officer's next step, after the event loop's turn, finds the listing read afresh
    // without the deleted row.
    QApplication::processEvents();
    Click(form->Edit2);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    EXPECT_EQ(EntryTexts(), typed);

    // Submitted again, the enterprise is a new row.
    Click(form->BitBtn1);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(u'|').toStdString();
    const std::vector<RegisterRow> expected{Register()[1], KnownEnterprise(2)};
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(LastSavedTaxNo, kKnownTaxNo);
}

TEST_F(EntryRowTest, ASubmissionWritesOnlyWhatTheOfficerChanged) {
    Start(Register());
    ClickCell(1, 0);
    Fill(form->Edit1, kKnownTaxNo);
    Enter();
    ASSERT_EQ(form->Edit2->Text(), QStringLiteral("京华商贸"));
    // Another program renames the enterprise while the officer types the purchase.
    {
        TDatabase otherProgram(RegisterPath());
        otherProgram.ExecDirect(
            QStringLiteral("update dat set qymc='京华商贸集团' where qysh='%1'").arg(kKnownTaxNo));
    }
    Fill(form->Edit4, DateText(-2));
    Fill(form->Edit5, QStringLiteral("2"));

    Click(form->BitBtn1);

    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    RegisterRow saved = KnownEnterprise(2);
    saved.qymc = QStringLiteral("京华商贸集团");
    EXPECT_EQ(Stored(), (std::vector<RegisterRow>{saved, Register()[1]}));
}

INSTANTIATE_TEST_SUITE_P(EntryRow, SubmitFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
