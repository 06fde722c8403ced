// Submitting the entry row: which row it writes, and the state a save leaves.
#include "entry_row_fixture.h"

namespace {

// What a save stores: the entry row's texts, the date as today's day number, lxdh untouched.
RegisterRow Saved(const QString &taxNo, const QString &name, const QString &representative,
                  const QString &officer, std::optional<QString> telephone = std::nullopt) {
    RegisterRow row = Enterprise(taxNo, name, representative, 0, officer);
    row.lxdh = telephone;
    return row;
}

struct BranchCase {
    const char *name;
    std::vector<RegisterRow> rows;
    int currentRow; // clicked in the grid before typing
    QString typed;  // tax number typed into Edit1
    QString name_;  // typed into Edit2 after the lookup
    std::vector<RegisterRow> stored;
    int savedRow; // the saved row's place in the reopened listing
};

RegisterRow WithTelephone(RegisterRow row, const QString &telephone) {
    row.lxdh = telephone;
    return row;
}

const BranchCase kBranches[] = {
    {"MatchedRowIsUpdatedWithTheStoredTaxNumber",
     {Enterprise("A-1", {}, {}, 3), WithTelephone(KnownEnterprise(), "010-1"), Enterprise("A-2", {}, {}, 4)},
     0,
     "91110000abc",
     "京华商贸二厂",
     {Enterprise("A-1", {}, {}, 3), Saved(kKnownTaxNo, "京华商贸二厂", "张三", "李四", "010-1"),
      Enterprise("A-2", {}, {}, 4)},
     1},
    {"BlankCurrentRowIsReused",
     {KnownEnterprise(), WithTelephone(Enterprise({}, {}, {}, 70), "010-2"), Enterprise("A-2", {}, {}, 4)},
     1,
     "NEW-1",
     "新企业",
     {KnownEnterprise(), Saved("NEW-1", "新企业", {}, {}, "010-2"), Enterprise("A-2", {}, {}, 4)},
     1},
    {"UnknownTaxNumberIsAppended",
     {KnownEnterprise(), Enterprise("A-2", {}, {}, 4)},
     0,
     "NEW-1",
     "新企业",
     {KnownEnterprise(), Enterprise("A-2", {}, {}, 4), Saved("NEW-1", "新企业", {}, "李四")},
     2},
    {"EmptyRegisterGetsItsFirstRow", {}, -1, "NEW-1", "新企业", {Saved("NEW-1", "新企业", {}, {})}, 0},
};

class SubmitBranch : public EntryRowTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(SubmitBranch, WritesTheRightRowAndLeavesTheEntryRowReadyForTheNext) {
    const BranchCase &c = GetParam();
    Start(c.rows);
    if (c.currentRow >= 0) ClickCell(1, c.currentRow);
    Fill(form->Edit1, c.typed);
    Enter();
    Fill(form->Edit2, c.name_);

    Click(form->BitBtn1);

    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(Stored(), c.stored);
    const QString saved = *c.stored[c.savedRow].qysh;
    EXPECT_EQ(LastSavedTaxNo, saved);
    EXPECT_EQ(EntryTexts(), QStringList(6, QString()));
    EXPECT_EQ(Focused(), form->Edit1);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Current(QStringLiteral("qysh")), saved);
    EXPECT_EQ(form->Query1->CurrentIndex(), c.savedRow);
    EXPECT_EQ(CellBackground(0, c.savedRow), QColor(0, 255, 0)) << "the saved row is drawn lime";
}

INSTANTIATE_TEST_SUITE_P(EntryRow, SubmitBranch, ::testing::ValuesIn(kBranches),
                         [](const auto &info) { return std::string(info.param.name); });

// A purchase today brings the overdue enterprise back under 50 days: the level and the
// icon follow at once, and the saved row is lime rather than yellow.
TEST_F(EntryRowTest, SaveReevaluatesTheAlertLevel) {
    Start({Enterprise("OLD-1", {}, {}, 60), Enterprise("A-2", {}, {}, 52), KnownEnterprise()});
    ASSERT_EQ(AlertLevel, 3);
    const auto replacements = [&] { return shell.Count(ShellCall::Kind::AddIcon); };
    const int before = replacements();

    Fill(form->Edit1, QStringLiteral("old-1"));
    Enter(7);

    EXPECT_EQ(Stored()[0], Saved("OLD-1", {}, {}, {}));
    EXPECT_EQ(AlertLevel, 2) << "the row past 50 days remains";
    EXPECT_EQ(replacements(), before + 1);
    EXPECT_EQ(CellBackground(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(CellBackground(0, 1), QColor(255, 255, 0));
}

// Two saves in a row: the second looks up afresh in the reopened listing.
TEST_F(EntryRowTest, ConsecutiveSavesEachWriteTheirOwnRow) {
    Start({KnownEnterprise()});

    for (const char *taxNo : {"NEW-1", "NEW-2", "new-1"}) {
        Type(QString::fromLatin1(taxNo));
        Enter(7);
        EXPECT_EQ(Focused(), form->Edit1);
    }

    EXPECT_EQ(Stored(), (std::vector<RegisterRow>{KnownEnterprise(), Saved("NEW-1", {}, {}, "李四"),
                                                  Saved("NEW-2", {}, {}, "李四")}));
    EXPECT_EQ(LastSavedTaxNo, QStringLiteral("NEW-1"));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

// A date the column reads but the short-date parser does not: stored by the append branch,
// refused by the edit branch.
TEST_F(EntryRowTest, PlainDayNumberIsADateOnlyForAnAppendedRow) {
    Start({KnownEnterprise()});
    const QString dayNumber = QString::number(TodayDayNumber() - 5);

    Fill(form->Edit1, QStringLiteral("NEW-1"));
    Enter();
    Fill(form->Edit4, dayNumber);
    Fill(form->Edit5, QStringLiteral("5"));
    Click(form->BitBtn1);

    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
    RegisterRow appended = Enterprise("NEW-1", {}, {}, 5, "李四");
    EXPECT_EQ(Stored().back(), appended);

    Fill(form->Edit1, kKnownTaxNo);
    Enter();
    Fill(form->Edit4, dayNumber);
    Fill(form->Edit5, QStringLiteral("5"));
    Click(form->BitBtn1);

    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("'%1' is not a valid date.").arg(dayNumber)});
    EXPECT_EQ(Stored()[0], KnownEnterprise());
}

} // namespace
