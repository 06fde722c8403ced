// A register without the unique index may hold one tax number twice. When the grid's
// current row carries such a number, leaving it warns and would send the cursor back; the
// entry row's own moves must not be undone, or it would fill from and write to the wrong row.
#include "entry_row_fixture.h"

namespace {

const QString kWarning = QStringLiteral("税号重复！");

std::vector<RegisterRow> Register() {
    return {Enterprise("DUP-1", "甲", "甲法人", 3, "甲管理"),
            Enterprise("DUP-1", "乙", "乙法人", 4, "乙管理"),
            Enterprise("A-3", "丙", "丙法人", 20, "丙管理")};
}

class DuplicateCurrentRow : public EntryRowTest {
  protected:
    // The first duplicated row made current with the tax-number column selected, as the
    // officer leaves it after looking at the grid.
    void StartOnTheDuplicate() {
        Start(Register(), /*uniqueTaxNo=*/false);
        ClickCell(0, 0);
        ASSERT_EQ(form->DBGrid1->SelectedIndex(), 0);
        ASSERT_EQ(Current(QStringLiteral("qymc")), QStringLiteral("甲"));
        Click(form->Edit1);
        boxes.boxes.clear();
    }
};

TEST_F(DuplicateCurrentRow, LookupFillsFromTheTypedRow) {
    StartOnTheDuplicate();
    Type(QStringLiteral("a-3"));

    Enter();

    EXPECT_EQ(boxes.Texts(), QStringList{kWarning}) << "one warning for the row left";
    EXPECT_EQ(EntryTexts(), (QStringList{"A-3", "丙", "丙法人", DateText(0), "0", "丙管理"}));
    EXPECT_EQ(Current(QStringLiteral("qysh")), QStringLiteral("A-3"));
}

TEST_F(DuplicateCurrentRow, SubmissionWritesTheTypedRow) {
    StartOnTheDuplicate();
    Type(QStringLiteral("a-3"));
    Enter();
    Fill(form->Edit2, QStringLiteral("丙二"));
    // Back to the duplicated row in the grid before pressing the button.
    ClickCell(0, 0);
    ASSERT_EQ(Current(QStringLiteral("qymc")), QStringLiteral("甲"));

    Click(form->BitBtn1);

    std::vector<RegisterRow> expected = Register();
    expected[2] = Enterprise("A-3", "丙二", "丙法人", 0, "丙管理");
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(LastSavedTaxNo, QStringLiteral("A-3"));
    EXPECT_EQ(Current(QStringLiteral("qysh")), QStringLiteral("A-3")) << "the saved row is current";
    for (const QString &text : boxes.Texts())
        EXPECT_EQ(text, kWarning);
}

// The append starts a new row while the duplicated row is current: the new row keeps the
// entry row's columns and the duplicated rows stay as they were.
TEST_F(DuplicateCurrentRow, UnknownTaxNumberIsAppended) {
    StartOnTheDuplicate();
    Type(QStringLiteral("NEW-1"));
    Enter(7);

    std::vector<RegisterRow> expected = Register();
    expected.push_back(Enterprise("NEW-1", {}, {}, 0, "甲管理"));
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Current(QStringLiteral("qysh")), QStringLiteral("NEW-1"));
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(boxes.boxes.empty()) << "the row left was warned of";
    for (const QString &text : boxes.Texts())
        EXPECT_EQ(text, kWarning);
}

// The typed number is itself the duplicated one: the first of its rows is filled from and
// written to, whichever of them was current.
TEST_F(DuplicateCurrentRow, DuplicatedTaxNumberWritesItsFirstRow) {
    Start(Register(), /*uniqueTaxNo=*/false);
    // Off the tax-number column first, or leaving the duplicated row would bring the cursor back.
    ClickCell(1, 0);
    ClickCell(1, 1);
    ASSERT_EQ(Current(QStringLiteral("qymc")), QStringLiteral("乙"));
    Click(form->Edit1);
    Type(QStringLiteral("dup-1"));
    Enter();
    EXPECT_EQ(EntryTexts(), (QStringList{"DUP-1", "甲", "甲法人", DateText(0), "0", "甲管理"}));
    Enter(6);

    std::vector<RegisterRow> expected = Register();
    expected[0] = Enterprise("DUP-1", "甲", "甲法人", 0, "甲管理");
    EXPECT_EQ(Stored(), expected);
}

} // namespace

// The warning of a lookup that found nothing remembers the duplicated row; the next opening
// of the listing must not take the cursor back to it.
TEST_F(EntryRowTest, FailedLookupLeavesNoReturnForTheNextOpening) {
    Start(
        {Enterprise("A-1", "甲", {}, 3), Enterprise("DUP-1", "乙", {}, 4), Enterprise("DUP-1", "丙", {}, 5)},
        /*uniqueTaxNo=*/false);
    ClickCell(0, 1);
    ASSERT_EQ(Current(QStringLiteral("qymc")), QStringLiteral("乙"));
    Click(form->Edit1);
    Type(QStringLiteral("NEW-1"));
    Enter();
    ASSERT_EQ(boxes.Texts(), QStringList{QStringLiteral("税号重复！")});

    Click(form->SpeedButton1);

    EXPECT_EQ(Current(QStringLiteral("qymc")), QStringLiteral("甲"))
        << "the reopened listing stands on its first row";
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral("NEW-1")) << "the entry row keeps its texts";
}
