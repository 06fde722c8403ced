// A submission that fails stops at its first refusal, keeps what the officer typed, and a
// corrected resubmission completes the same row.
#include "entry_row_fixture.h"

#include "db/database.h"

namespace {

const QString kNew = QStringLiteral("NEW-1");

std::vector<RegisterRow> Register() {
    return {KnownEnterprise(), Enterprise(QStringLiteral("A-2"), {}, {}, 4)};
}

struct FailureCase {
    const char *name;
    QString taxNo; // known: the edit branch; new: the append branch
    QString date, dayCount;
    bool registerLocked; // another program holds the write lock: the post is refused
    QString message;
    QMessageBox::Icon icon;
    int columnsWritten; // qysh, qymc, frxm, gmrq, gmts, glry: how many the failure let through
};

const QString kGmrqRefused = QStringLiteral("Invalid value for field 'gmrq'");
const QString kGmtsRefused = QStringLiteral("Invalid value for field 'gmts'");
constexpr auto kError = QMessageBox::Critical;

// The default handler ends a message that closes on a letter with a full stop.
const FailureCase kFailures[] = {
    {"EditBranchDateNotADate", kKnownTaxNo, "abc", "0", false, "'abc' is not a valid date.", kError, 3},
    {"EditBranchEmptyDate", kKnownTaxNo, "", "0", false, "'' is not a valid date.", kError, 3},
    {"AppendBranchDateRefused", kNew, "abc", "0", false, kGmrqRefused, kError, 3},
    {"AppendBranchEmptyDate", kNew, "", "0", false, kGmrqRefused, kError, 3},
    {"EditBranchEmptyDayCount", kKnownTaxNo, DateText(-2), "", false, kGmtsRefused, kError, 4},
    {"AppendBranchDayCountNotANumber", kNew, DateText(-2), "两天", false, kGmtsRefused, kError, 4},
    {"EditBranchPostRefused", kKnownTaxNo, DateText(-2), "2", true, "税号重复！", QMessageBox::NoIcon, 6},
    {"AppendBranchPostRefused", kNew, DateText(-2), "2", true, "税号重复！", QMessageBox::NoIcon, 6},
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
    if (c.registerLocked) {
        otherProgram.emplace(RegisterPath());
        otherProgram->ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
    }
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

INSTANTIATE_TEST_SUITE_P(EntryRow, SubmitFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
