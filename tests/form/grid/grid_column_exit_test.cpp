/*
 * Checks that the grid's column-exit event fires only when the selected column actually changes,
 * and that it reports the column being left and the record current at that moment. The fixture
 * opens a three-row register listing and logs the grid's events. Each test clears the log just
 * before the action it inspects, so the comparison sees only what that action produced. Key moves,
 * mouse clicks, focus loss, failing handlers and Tab wrapping across rows are each checked.
 */
#include "grid_fixture.h"

#include "sysutils/exceptions.h"

namespace {

// Every test starts on the same listing of rows T1 to T3, with event logging already on.
class ColumnExitTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        CreateRegister({{"T1", "甲"}, {"T2", "乙"}, {"T3", "丙"}});
        OpenListing();
        LogEvents();
    }

    // Keeps only the log lines that contain "exit", so the "before"/"after" lines logged for row
    // moves do not disturb the key-table comparisons.
    QStringList Exits() const { return log.filter(QStringLiteral("exit")); }
};

// One key press: the column selected before it, the key with its modifiers, and the column
// expected afterwards.
struct KeyCase {
    const char *name;
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to; // the column afterwards; the exit fires exactly when it differs from `from`
};

// Of the six columns, Ctrl+arrow and Home/End jump to column 0 or 5, and Tab or Shift+Tab steps by
// one. Arrows at an edge, vertical keys and Ctrl+Home leave the column where it is, so no exit is
// expected for them.
const KeyCase kKeyCases[] = {
    {"Right", 1, Qt::Key_Right, Qt::NoModifier, 2},
    {"Left", 2, Qt::Key_Left, Qt::NoModifier, 1},
    {"Ctrl+Right", 1, Qt::Key_Right, Qt::ControlModifier, 5},
    {"Ctrl+Left", 3, Qt::Key_Left, Qt::ControlModifier, 0},
    {"Home", 3, Qt::Key_Home, Qt::NoModifier, 0},
    {"End", 1, Qt::Key_End, Qt::NoModifier, 5},
    {"Tab", 2, Qt::Key_Tab, Qt::NoModifier, 3},
    {"Shift+Tab", 2, Qt::Key_Backtab, Qt::ShiftModifier, 1},
    {"Left at the first column", 0, Qt::Key_Left, Qt::NoModifier, 0},
    {"Right at the last column", 5, Qt::Key_Right, Qt::NoModifier, 5},
    {"Up", 2, Qt::Key_Up, Qt::NoModifier, 2},
    {"Down", 2, Qt::Key_Down, Qt::NoModifier, 2},
    {"PageUp", 2, Qt::Key_PageUp, Qt::NoModifier, 2},
    {"Ctrl+Home", 2, Qt::Key_Home, Qt::ControlModifier, 2},
};

TEST_F(ColumnExitTest, FiresBeforeEveryColumnChangeWithTheColumnBeingLeft) {
    ClickCell(0, 0); // the grid takes the focus
    for (const KeyCase &c : kKeyCases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own starting column and puts the cursor on record 2, so the expected
        // exit line has a known record.
        grid->SetSelectedIndex(c.from);
        query->SetRecNo(2);
        log.clear();
        Key(c.key, c.modifiers);
        EXPECT_EQ(grid->SelectedIndex(), c.to);
        // Built after the key, from `from` and the record current at that point. It is empty when
        // the column did not change.
        const QStringList expected =
            c.to == c.from
                ? QStringList{}
                : QStringList{QStringLiteral("exit col %1 rec %2").arg(c.from).arg(query->RecNo())};
        EXPECT_EQ(Exits(), expected);
    }
}

// Moving the focus to another widget logs nothing at all, and the grid keeps column 2 selected.
TEST_F(ColumnExitTest, DoesNotFireWhenTheGridLosesTheFocus) {
    ClickCell(2, 0);
    log.clear();
    ClickOther();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(grid->SelectedIndex(), 2);
}

// Clicking another row and column logs the row move first, then the exit, which already carries
// the new record 3. Clicking on the same row logs only the exit, and clicking in the same column
// logs only the row move.
TEST_F(ColumnExitTest, AClickMovesTheRowFirstThenLeavesTheColumn) {
    ClickCell(1, 0);
    log.clear();
    ClickCell(3, 2);
    EXPECT_EQ(log, (QStringList{"before 1", "after 3", "exit col 1 rec 3"}));
    EXPECT_EQ(grid->SelectedIndex(), 3);

    log.clear();
    ClickCell(0, 2); // same row
    EXPECT_EQ(log, QStringList{"exit col 3 rec 3"});

    log.clear();
    ClickCell(0, 1); // same column
    EXPECT_EQ(log, (QStringList{"before 3", "after 2"}));
}

// A handler that throws cancels the move. EAbort stays silent, while EDatabaseError is shown in a
// box with a full stop appended, so "locked" appears as "locked.".
TEST_F(ColumnExitTest, AHandlerThatFailsKeepsTheColumn) {
    ClickCell(1, 0);
    grid->OnColExit = [](TObject *) { throw EAbort(); };
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_TRUE(boxes.boxes.empty());

    grid->OnColExit = [](TObject *) { throw EDatabaseError(QStringLiteral("locked")); };
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(boxes.Texts(), QStringList{"locked."});
}

// Tab from column 5 moves to the next record and column 0, and the exit already reports that new
// record. Shift+Tab from column 0 goes back a record, to column 5.
TEST_F(ColumnExitTest, TabWrapsToTheNextRowAndShiftTabToThePreviousOne) {
    ClickCell(5, 0);
    log.clear();
    Key(Qt::Key_Tab);
    EXPECT_EQ(log, (QStringList{"before 1", "after 2", "exit col 5 rec 2"}));
    EXPECT_EQ(grid->SelectedIndex(), 0);

    log.clear();
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(log, (QStringList{"before 2", "after 1", "exit col 0 rec 1"}));
    EXPECT_EQ(grid->SelectedIndex(), 5);

    // From the last cell: the move fails at the end (its events fire), no row is appended.
    query->Last();
    log.clear();
    Key(Qt::Key_Tab);
    EXPECT_EQ(log, (QStringList{"before 3", "after 3", "exit col 5 rec 3"}));
    // Browse state shows that no insert was started when Tab was pressed on the last record.
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(grid->SelectedIndex(), 0);
}

} // namespace
