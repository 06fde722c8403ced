// The date changes while the program runs: the day counts, the level and the listing follow,
// in place, and only once the officer's work in hand is finished.
#include "program_grid.h"

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <sqlite3.h>

namespace {

const QString kCrossing = QStringLiteral("CROSSING"); // 55 days today, 56 tomorrow
const QString kTyped = QStringLiteral("91110000NEW");

class DayChange : public ProgramGridTest {
  protected:
    // Enough rows to scroll, the crossing one last in the table's order, and entry mode,
    // whose listing keeps that order.
    void StartWithManyRowsInEntryMode() {
        for (int i = 0; i < 80; ++i)
            AddRow(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), i % 40);
        AddRow(kCrossing, 55);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(AlertLevel, 2);
        Click(form->SpeedButton1);
    }

    // What midnight does to the register: every purchase lies one day further back.
    void PassMidnight() {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.RegisterPath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "update dat set gmrq=gmrq-1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        shell.Clear();
        form->DayChanged();
    }

    bool Refreshed() { return Stored(kCrossing).gmts == 56; }

    // The day count the grid shows for the displayed row `row`.
    int ShownDayCount(int row) const {
        TDataSet::ActiveRecordScope drawn(form->Query1, row);
        return form->Query1->FieldByName(QStringLiteral("gmts"))->AsInteger();
    }

    QLineEdit *Editor() const { return grid->findChild<QLineEdit *>(); }
};

TEST_F(DayChange, CountsLevelAndListingFollowTheNewDayOnTheSameRowAndScroll) {
    ASSERT_NO_FATAL_FAILURE(StartWithManyRowsInEntryMode());
    const int crossingRow = DisplayRowOf(kCrossing);
    ASSERT_GT(crossingRow, grid->VisibleRowCount()) << "the crossing row must lie below the first screen";
    // Scrolled down past the first screen, the cursor on a row in the middle of it.
    grid->verticalScrollBar()->setValue(crossingRow - grid->VisibleRowCount() + 3);
    ClickCell(1, crossingRow - 15);
    // The officer scrolls back with the scroll bar, which leaves the cursor where it is.
    grid->verticalScrollBar()->setValue(crossingRow - 30);
    const int top = grid->TopRow();
    ASSERT_EQ(top, crossingRow - 30);
    const int recNo = form->Query1->RecNo();
    const QString current = CurrentTaxNo();

    ASSERT_NO_FATAL_FAILURE(PassMidnight());

    EXPECT_TRUE(Refreshed());
    EXPECT_EQ(Stored(QStringLiteral("R000")).gmts, 1);
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1) << "the icon is replaced once, for the new level";
    EXPECT_EQ(ShownDayCount(DisplayRowOf(kCrossing)), 56) << "the listing shows the new counts";
    EXPECT_EQ(form->Query1->RecNo(), recNo);
    EXPECT_EQ(CurrentTaxNo(), current);
    EXPECT_EQ(grid->TopRow(), top);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_TRUE(boxes.Texts().empty());
}

// A program left running makes the new day's copy of the register, holding it as it was before
// that day's refresh.
TEST_F(DayChange, TheNewDaysBackupIsMadeBeforeItsRefresh) {
    ASSERT_NO_FATAL_FAILURE(StartWithManyRowsInEntryMode());
    const QString copy =
        QStringLiteral("backups/dat-%1.sqlite").arg(QDate::currentDate().toString(Qt::ISODate));
    ASSERT_TRUE(folder.Exists(copy)) << "the start's copy";
    // The start's copy of the day is taken for an earlier day's: the new day has none yet.
    ASSERT_TRUE(QFile::remove(folder.FilePath(copy)));

    ASSERT_NO_FATAL_FAILURE(PassMidnight());

    EXPECT_TRUE(Refreshed());
    ASSERT_TRUE(folder.Exists(copy)) << "no copy made at the day change";
    EXPECT_EQ(RegisterFixture(folder.FilePath(copy)).DayCount(kCrossing), 55) << "the counts before the refresh";
}

// A register without the unique index may hold one tax number twice: the refresh keeps the
// cursor on the very row the officer was on, not on the first row of that number.
TEST_F(DayChange, TheRefreshKeepsTheCursorOnTheSecondOfTwoRowsWithOneTaxNumber) {
    CreateRegister(false);
    AddRow(QStringLiteral("TWICE"), 3);
    AddRow(QStringLiteral("OTHER"), 4);
    AddRow(QStringLiteral("TWICE"), 5);
    ASSERT_NO_FATAL_FAILURE(Start());
    // The alert view, oldest purchase first: TWICE (5 days), OTHER, TWICE (3 days).
    ClickCell(1, 2);
    ASSERT_EQ(form->Query1->RecNo(), 3);
    ASSERT_EQ(ShownDayCount(2), 3);

    ASSERT_NO_FATAL_FAILURE(PassMidnight());
    ASSERT_EQ(Stored(QStringLiteral("OTHER")).gmts, 5) << "the day did not change";
    EXPECT_EQ(form->Query1->RecNo(), 3) << "the cursor moved to the first row of the number";
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("gmts"))->AsInteger(), 4);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(DayChange, ADayThatLeavesTheLevelAsItWasMakesNoShellCall) {
    AddRow(QStringLiteral("RECENT"), 3);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(PassMidnight());
    EXPECT_EQ(Stored(QStringLiteral("RECENT")).gmts, 4);
    EXPECT_EQ(AlertLevel, 1);
    EXPECT_TRUE(shell.calls.empty());
}

// Work in hand when the date changes, and how the officer finishes it.
enum class Work {
    GridEditPostedByAMove,      // a cell typed into in the alert view; Down to the next row posts it
    GridEditTakenBack,          // the same, taken back with Esc
    EntryRowSaved,              // a tax number in the entry row, saved with the submit button
    EntryRowPutAwayByViewSwitch // the entry row left for the alert view, keeping its text
};

class DayChangeWaits : public DayChange, public ::testing::WithParamInterface<Work> {
  protected:
    void Begin() {
        switch (GetParam()) {
        case Work::GridEditPostedByAMove:
        case Work::GridEditTakenBack:
            ClickCell(1, DisplayRowOf(QStringLiteral("SECOND")));
            Type(QStringLiteral("改名"));
            break;
        case Work::EntryRowSaved:
        case Work::EntryRowPutAwayByViewSwitch:
            Click(form->SpeedButton1);
            Type(kTyped);
            break;
        }
    }

    void Finish() {
        switch (GetParam()) {
        case Work::GridEditPostedByAMove:
            Key(Qt::Key_Down);
            EXPECT_EQ(Stored(QStringLiteral("SECOND")).qymc, QStringLiteral("改名"));
            break;
        case Work::GridEditTakenBack:
            Key(Qt::Key_Escape);
            Key(Qt::Key_Escape);
            EXPECT_NE(Stored(QStringLiteral("SECOND")).qymc, QStringLiteral("改名"));
            break;
        case Work::EntryRowSaved:
            Click(form->BitBtn1);
            EXPECT_EQ(Stored(kTyped).qysh, kTyped);
            break;
        case Work::EntryRowPutAwayByViewSwitch:
            Click(form->SpeedButton3);
            EXPECT_EQ(form->Edit1->Text(), kTyped);
            break;
        }
    }
};

TEST_P(DayChangeWaits, TheRefreshWaitsUntilTheOfficerHasFinished) {
    AddRow(QStringLiteral("FIRST"), 1);
    AddRow(QStringLiteral("SECOND"), 2);
    AddRow(kCrossing, 55);
    ASSERT_NO_FATAL_FAILURE(Start());
    Begin();
    const TDataSetState state = form->Query1->State();
    const QString editorText = Editor() && Editor()->isVisible() ? Editor()->text() : QString();
    const QString entryText = form->Edit1->Text();
    ASSERT_TRUE(state != TDataSetState::dsBrowse || !entryText.isEmpty()) << "no work in hand";

    ASSERT_NO_FATAL_FAILURE(PassMidnight());
    EXPECT_FALSE(Refreshed()) << "refreshed under the officer's work";
    EXPECT_EQ(AlertLevel, 2);
    EXPECT_EQ(form->Query1->State(), state) << "the pending edit was posted or cancelled";
    if (!editorText.isEmpty()) {
        EXPECT_EQ(Editor()->text(), editorText);
    }
    EXPECT_EQ(form->Edit1->Text(), entryText);

    Finish();
    EXPECT_TRUE(Refreshed());
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_TRUE(boxes.Texts().empty());
}

std::string WorkName(const ::testing::TestParamInfo<Work> &info) {
    static const char *const names[] = {"GridEditPostedByAMove", "GridEditTakenBack", "EntryRowSaved",
                                        "EntryRowPutAwayByViewSwitch"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(WorkInHand, DayChangeWaits,
                         ::testing::Values(Work::GridEditPostedByAMove, Work::GridEditTakenBack,
                                           Work::EntryRowSaved, Work::EntryRowPutAwayByViewSwitch),
                         WorkName);

} // namespace
