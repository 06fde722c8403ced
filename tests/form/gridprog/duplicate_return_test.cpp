#include "program_grid.h"

#include <QLineEdit>
#include <QPoint>
#include <optional>

namespace {

// A register from before the unique index: one tax number on three rows, in entry mode.
//   row 0 D, row 1 X, row 2 D, row 3 Y, row 4 D
class SharedTaxNo : public ProgramGridTest {
  protected:
    void SetUp() override {
        CreateRegister(/*uniqueTaxNo=*/false);
        for (const char *taxNo : {"D", "X", "D", "Y", "D"})
            AddRow(QString::fromLatin1(taxNo), 5);
        ASSERT_NO_FATAL_FAILURE(Start());
        Click(form->SpeedButton1);
        stored = StoredRows();
    }

    // The grid's cursor, in the tax-number column, on a displayed row. The row is changed
    // from the name column, where no check runs; what leaving a D on the way warns is dropped.
    void StandOn(int row) {
        ClickIndicator(form->Query1->CurrentIndex());
        if (grid->SelectedIndex() != 1) {
            Key(Qt::Key_Home);
            Key(Qt::Key_Right);
        }
        ClickIndicator(row);
        Key(Qt::Key_Left);
        boxes.boxes.clear();
        ASSERT_EQ(form->Query1->RecNo(), row + 1);
        ASSERT_EQ(grid->SelectedIndex(), 0);
    }

    std::vector<StoredRow> stored;
};

struct MoveCase {
    const char *name;
    int from; // a row holding D
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<QPoint> click; // a cell (column, row) clicked instead of a key
    int column;                  // where the column ends
};

const MoveCase moveCases[] = {
    {"Down", 0, Qt::Key_Down, Qt::NoModifier, {}, 0},
    {"Up", 2, Qt::Key_Up, Qt::NoModifier, {}, 0},
    {"DownOnTheLastRow", 4, Qt::Key_Down, Qt::NoModifier, {}, 0}, // the Down key would append
    {"PageDown", 0, Qt::Key_PageDown, Qt::NoModifier, {}, 0},
    {"PageUp", 4, Qt::Key_PageUp, Qt::NoModifier, {}, 0},
    {"CtrlHome", 2, Qt::Key_Home, Qt::ControlModifier, {}, 0},
    {"CtrlEnd", 0, Qt::Key_End, Qt::ControlModifier, {}, 0},
    {"ShiftTabToThePreviousRow", 2, Qt::Key_Backtab, Qt::ShiftModifier, {}, 5},
    {"ClickIntoAnotherRow", 0, Qt::Key_unknown, Qt::NoModifier, QPoint(0, 1), 0},
    {"ClickIntoAnotherRowAndColumn", 2, Qt::Key_unknown, Qt::NoModifier, QPoint(1, 3), 1},
};

class LeavingADuplicate : public SharedTaxNo, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LeavingADuplicate, WarnsOnceAndEndsOnTheRowItLeft) {
    const MoveCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StandOn(c.from));

    if (c.click)
        ClickCell(c.click->x(), c.click->y());
    else
        Key(c.key, c.modifiers);

    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Query1->RecNo(), c.from + 1);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form->Query1->RecordCount(), 5);
    EXPECT_EQ(grid->SelectedIndex(), c.column);
    EXPECT_EQ(StoredRows(), stored) << "the rows stay as they were, no blank row added";

    // It stays on the row: the next move away warns again and returns again.
    boxes.boxes.clear();
    if (grid->SelectedIndex() != 0) Key(Qt::Key_Home);
    boxes.boxes.clear();
    Key(c.from == 0 ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Query1->RecNo(), c.from + 1);
}

INSTANTIATE_TEST_SUITE_P(Moves, LeavingADuplicate, ::testing::ValuesIn(moveCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SharedTaxNo, ARowWithAnUnsharedTaxNoIsLeftWithoutAWord) {
    ASSERT_NO_FATAL_FAILURE(StandOn(1));
    Key(Qt::Key_Down); // onto a D: only the row left is checked
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(form->Query1->RecNo(), 3);
}

TEST_F(SharedTaxNo, OtherColumnsAndTheAlertViewMoveFreely) {
    ASSERT_NO_FATAL_FAILURE(StandOn(0));
    Key(Qt::Key_Right);
    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning}) << "leaving the tax-number column warns";
    boxes.boxes.clear();
    Key(Qt::Key_Down);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(form->Query1->RecNo(), 2);

    Click(form->SpeedButton3);
    Key(Qt::Key_Home);
    ClickIndicator(DisplayRowOf(QStringLiteral("D")));
    const int recNo = form->Query1->RecNo();
    Key(Qt::Key_Down);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(form->Query1->RecNo(), recNo + 1);
}

TEST_F(SharedTaxNo, TheDuplicateCountTakesTheTaxNoFromItsColumnWhereverItStands) {
    for (int i = 0; i < grid->Columns->Count(); ++i)
        grid->Columns->Items(i)->SetWidth(90);
    ASSERT_NO_FATAL_FAILURE(StandOn(0));
    DragTitle(0, 2);
    ASSERT_EQ(Position(QStringLiteral("qysh")), 2);
    ASSERT_EQ(grid->SelectedIndex(), 2) << "the current column goes with the dragged one";

    Key(Qt::Key_Down);
    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Query1->RecNo(), 1);

    Key(Qt::Key_Home); // position 0, the name now
    boxes.boxes.clear();
    Key(Qt::Key_Down);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(form->Query1->RecNo(), 2);
}

// The entry row's lookup moves the cursor: it may warn of the row left, but is never undone.
TEST_F(SharedTaxNo, TheEntryRowsLookupIsNotUndone) {
    ASSERT_NO_FATAL_FAILURE(StandOn(2));
    Click(form->Edit1);
    Type(QStringLiteral("y"));
    Key(Qt::Key_Return); // on to the name: the lookup runs

    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(CurrentTaxNo(), QStringLiteral("Y"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Y"));
}

// A return remembered for a move that did not take place must not act on a later opening.
TEST_F(SharedTaxNo, ARememberedRowServesOnlyItsOwnMove) {
    // The entry row looks up a number that is not there: the warning, but no move.
    ASSERT_NO_FATAL_FAILURE(StandOn(4));
    Click(form->Edit1);
    Type(QStringLiteral("NONE"));
    Key(Qt::Key_Return);
    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Query1->RecNo(), 5);
    Click(form->SpeedButton1);
    EXPECT_EQ(form->Query1->RecNo(), 1) << "an opening stands on the first row";

    // Page Down on the last row: the row is remembered, and the cursor does not move.
    ASSERT_NO_FATAL_FAILURE(StandOn(4));
    Key(Qt::Key_PageDown);
    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Query1->RecNo(), 5);
    Click(form->SpeedButton3);
    EXPECT_EQ(form->Query1->RecNo(), 1) << "an opening stands on the first row";
}

// A register with the unique index refuses the duplicate at the row.
class UniqueTaxNo : public ProgramGridTest {
  protected:
    void SetUp() override {
        AddRow(QStringLiteral("A"), 5);
        AddRow(QStringLiteral("B"), 5);
        ASSERT_NO_FATAL_FAILURE(Start());
        Click(form->SpeedButton1);
        stored = StoredRows();
    }

    QLineEdit *Editor() const { return grid->findChild<QLineEdit *>(); }
    std::vector<StoredRow> stored;
};

struct RefusedCase {
    const char *name;
    bool newRow; // typed into a row started with the Down key, else into row B
    const char *typed;
    Qt::Key leave;
};

const RefusedCase refusedCases[] = {
    {"Right", false, "A", Qt::Key_Right},      {"OtherLetterCase", false, "a", Qt::Key_Right},
    {"Tab", false, "A", Qt::Key_Tab},          {"Up", false, "A", Qt::Key_Up},
    {"NewRowRight", true, "A", Qt::Key_Right}, {"NewRowUp", true, "b", Qt::Key_Up},
};

class RefusedDuplicate : public UniqueTaxNo, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDuplicate, WarnsOnceKeepsTheCellWithTheTypedTextAndStoresNothing) {
    const RefusedCase &c = GetParam();
    ClickIndicator(1);
    if (c.newRow) Key(Qt::Key_Down);
    ASSERT_EQ(form->Query1->State(), c.newRow ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
    Type(QString::fromLatin1(c.typed));
    Key(c.leave);

    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(form->Query1->State(), c.newRow ? TDataSetState::dsInsert : TDataSetState::dsEdit);
    EXPECT_EQ(form->Query1->CurrentIndex(), c.newRow ? 2 : 1);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->text(), QString::fromLatin1(c.typed));
    EXPECT_EQ(StoredRows(), stored);
}

INSTANTIATE_TEST_SUITE_P(Leaving, RefusedDuplicate, ::testing::ValuesIn(refusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UniqueTaxNo, ANewTaxNoIsStoredWithTodaysDate) {
    ClickIndicator(1);
    Key(Qt::Key_Down);
    Type(QStringLiteral("C"));
    Key(Qt::Key_Right);

    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    ASSERT_EQ(StoredRows().size(), 3u);
    EXPECT_EQ(StoredRows().back(), (StoredRow{QStringLiteral("C"), QString(), Today(), 0}));
}

// A tax number typed in an input method's full-width mode is the same enterprise as its usual
// form: stored so, and a known one is a duplicate.
TEST_F(UniqueTaxNo, AFullWidthTaxNoIsStoredInItsUsualForm) {
    ClickIndicator(1);
    Key(Qt::Key_Down);
    Type(QStringLiteral("Ｃ－１"));
    Key(Qt::Key_Right);

    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    ASSERT_EQ(StoredRows().size(), 3u);
    EXPECT_EQ(StoredRows().back(), (StoredRow{QStringLiteral("C-1"), QString(), Today(), 0}));
}

TEST_F(UniqueTaxNo, AFullWidthFormOfAKnownTaxNoIsADuplicate) {
    ClickIndicator(1);
    Type(QStringLiteral("ａ"));
    Key(Qt::Key_Right);

    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(StoredRows(), stored);
}

} // namespace
