// Two officers on one register: another officer's change reaches this officer's grid and tray
// while this one is idle, and waits while this one has work in hand.
#include "server_program.h"

#include <QLineEdit>
#include <QScrollBar>

namespace {

const QString kNew = QStringLiteral("91110000OTHER");

class OtherOfficers : public ServerProgramTest {
  protected:
    // Enough rows to scroll, the level at its lowest; in the alert view (by purchase date, so
    // that a row bought long ago comes in above the others) or in entry mode.
    void StartWithManyRows(bool entryMode = true) {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        for (int i = 0; i < 80; ++i)
            AddServerRow(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), i % 40);
        ASSERT_NO_FATAL_FAILURE(StartOnServer());
        ASSERT_EQ(AlertLevel, 1);
        if (entryMode) Click(form->SpeedButton1);
        shell.Clear();
    }

    // Another officer saves an enterprise bought from 60 days ago: the level goes to red.
    void OtherOfficerSaves() { AddServerRow(kNew, 60); }
    bool Arrived() { return form->Query1->RecordCount() == 81; }
};

TEST_F(OtherOfficers, ASaveReachesAnIdleGridOnTheSameRowAndScrollAndTheTrayFollows) {
    // The alert view: the entry row hidden, nothing in hand.
    ASSERT_NO_FATAL_FAILURE(StartWithManyRows(false));
    grid->verticalScrollBar()->setValue(50);
    ClickCell(1, 55);
    grid->verticalScrollBar()->setValue(30); // the scroll bar leaves the cursor where it is
    const int top = grid->TopRow();
    const int recNo = form->Query1->RecNo();
    const QString current = CurrentTaxNo();

    OtherOfficerSaves();

    ASSERT_TRUE(WaitFor([&] { return Arrived(); })) << "the other officer's save never arrived";
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1) << "the icon is replaced once, for the new level";
    EXPECT_EQ(CurrentTaxNo(), current) << "the row the officer was on, moved down by the new one";
    EXPECT_EQ(form->Query1->RecNo(), recNo + 1);
    EXPECT_EQ(grid->TopRow(), top);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(OtherOfficers, AChangeThatLeavesTheLevelAsItWasLeavesTheIconAlone) {
    ASSERT_NO_FATAL_FAILURE(StartWithManyRows());
    other->Exec(QStringLiteral("update dat set qymc = '新名' where qysh = 'R005'"));
    ASSERT_TRUE(WaitFor([&] {
        TDataSet::ActiveRecordScope row(form->Query1, DisplayRowOf(QStringLiteral("R005")));
        return form->Query1->FieldByName(QStringLiteral("qymc"))->AsString() == QStringLiteral("新名");
    }));
    EXPECT_TRUE(shell.calls.empty());
}

// Work in hand when the other officer saves, and how this officer finishes it.
enum class Work { TypedInTheEntryRow, GridEditPending };

class OtherOfficersWait : public OtherOfficers, public ::testing::WithParamInterface<Work> {};

TEST_P(OtherOfficersWait, TheChangeWaitsUntilTheOfficerHasFinished) {
    ASSERT_NO_FATAL_FAILURE(StartWithManyRows());
    if (GetParam() == Work::TypedInTheEntryRow) {
        Type(QStringLiteral("9111"));
    } else {
        ClickCell(Position(QStringLiteral("qymc")), DisplayRowOf(QStringLiteral("R003")));
        Type(QStringLiteral("改名"));
        ASSERT_EQ(form->Query1->State(), TDataSetState::dsEdit);
    }

    ASSERT_FALSE(RefreshPending());
    OtherOfficerSaves();
    ASSERT_TRUE(WaitForRefreshHeldBack())
        << "the other officer's save never reached the program, or did not wait";

    EXPECT_FALSE(Arrived()) << "the listing was reopened under the officer's work";
    EXPECT_EQ(AlertLevel, 1);
    if (GetParam() == Work::TypedInTheEntryRow) {
        EXPECT_EQ(form->Edit1->Text(), QStringLiteral("9111"));
        for (int i = 0; i < 4; ++i) // the officer takes the typing back
            Key(Qt::Key_Backspace);
    } else {
        EXPECT_EQ(form->Query1->State(), TDataSetState::dsEdit);
        EXPECT_EQ(grid->findChild<QLineEdit *>()->text(), QStringLiteral("改名"));
        Key(Qt::Key_Down); // posts the edit
        EXPECT_EQ(ServerValue(QStringLiteral("R003"), QStringLiteral("qymc")), QStringLiteral("改名"));
    }

    ASSERT_TRUE(WaitFor([&] { return Arrived(); })) << "the change never arrived after the work was done";
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_TRUE(boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(WorkInHand, OtherOfficersWait,
                         ::testing::Values(Work::TypedInTheEntryRow, Work::GridEditPending),
                         [](const auto &info) {
                             return std::string(info.param == Work::TypedInTheEntryRow ? "TypedInTheEntryRow"
                                                                                       : "GridEditPending");
                         });

} // namespace
