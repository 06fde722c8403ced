/*
 * Checks the tray behaviour of TForm1 against a ShellRecorder. It covers the icon record added at
 * start-up, the delete-then-add replacement, replacement only when the alert level changes, and
 * how the tray callback message restores the window or opens the popup menu. Every test runs on a
 * temporary program folder with an empty register.
 */
#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QCursor>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Kind = ShellCall::Kind;

// Reduces the recorded calls to their kinds, so whole sequences compare in one check.
std::vector<Kind> Kinds(const ShellRecorder &shell) {
    std::vector<Kind> kinds;
    for (const ShellCall &call : shell.calls)
        kinds.push_back(call.kind);
    return kinds;
}

// The record of every add: the program's own values and the icon object's picture.
void ExpectProgramsRecord(const TNotifyIconData &data, TForm1 *form) {
    EXPECT_EQ(data.cbSize, 488u);
    EXPECT_EQ(data.hWnd, form);
    EXPECT_EQ(data.uID, TRAY_ICON_ID);
    EXPECT_EQ(data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(data.uCallbackMessage, WM_TRAYNOTIFY);
    EXPECT_FALSE(data.hIcon.isNull());
    // The register of these tests is empty: the whole register's counts are naught.
    EXPECT_STREQ(data.szTip, "Nelvata — 全部企业：超过55天 0 户，超过50天 0 户");
}

// A removal names the icon and nothing else.
void ExpectKeyOnly(const TNotifyIconData &data, TForm1 *form) {
    EXPECT_EQ(data.cbSize, 488u);
    EXPECT_EQ(data.hWnd, form);
    EXPECT_EQ(data.uID, TRAY_ICON_ID);
    EXPECT_EQ(data.uFlags, 0u);
    EXPECT_EQ(data.uCallbackMessage, 0u);
    EXPECT_TRUE(data.hIcon.isNull());
    EXPECT_STREQ(data.szTip, "");
}

class TrayIndicator : public testing::Test {
  protected:
    TempProgramFolder folder;
    RegisterFixture register_{folder.RegisterPath()};
    // Built after the folder and register and before any StartedProgram, so the recorder is in
    // place when the program starts and captures its first calls.
    ShellRecorder shell;
};

TEST_F(TrayIndicator, StartUpAddsTheIconThenKeepsTheWindowOffTheTaskbar) {
    StartedProgram program;
    ASSERT_EQ(Kinds(shell), (std::vector{Kind::AddIcon, Kind::TaskbarState}));
    ExpectProgramsRecord(shell.calls[0].data, program.Form());
    EXPECT_EQ(shell.calls[1].window, program.Form());
}

TEST_F(TrayIndicator, ReplacingRemovesByKeyThenAddsAFreshRecordAndTheTaskbarStateAgain) {
    StartedProgram program;
    shell.Clear();
    program.Form()->ReplaceTrayIcon();
    ASSERT_EQ(Kinds(shell), (std::vector{Kind::DeleteIcon, Kind::AddIcon, Kind::TaskbarState}));
    ExpectKeyOnly(shell.calls[0].data, program.Form());
    ExpectProgramsRecord(shell.calls[1].data, program.Form());
    EXPECT_EQ(shell.calls[2].window, program.Form());
}

// Each change of level replaces the icon once; no change makes no shell call at all.
TEST_F(TrayIndicator, ShellCallsPerLevelChange) {
    struct Step {
        int dayCount; // of the one row, as a save would store it
        int level;
        std::vector<Kind> calls;
    };
    const std::vector<Kind> replaced{Kind::DeleteIcon, Kind::AddIcon, Kind::TaskbarState};
    // The row starts at 10, so 51 is a change. Read together, the steps put 10 and 50 at level 1,
    // 51 and 53 at 2, and 56 and up at 3.
    const Step steps[] = {
        {51, 2, replaced}, {53, 2, {}}, {56, 3, replaced}, {60, 3, {}},
        {10, 1, replaced}, {50, 1, {}}, {57, 3, replaced},
    };
    register_.AddRow(QStringLiteral("A"), 10);
    StartedProgram program;
    for (const Step &step : steps) {
        register_.SetDayCount(QStringLiteral("A"), step.dayCount);
        // Cleared on each step, so each step's calls are judged alone.
        shell.Clear();
        program.Form()->RefreshAlertLevel();
        EXPECT_EQ(AlertLevel, step.level) << "day count " << step.dayCount;
        EXPECT_EQ(Kinds(shell), step.calls) << "day count " << step.dayCount;
    }
}

class TrayCallback : public TrayIndicator {
  protected:
    // The window is narrowed to width 0, the cursor placed at 300,200 and the recorder cleared.
    // Each test thus starts from a narrowed window, a known menu position and no start-up calls.
    void SetUp() override {
        form = program.Form();
        form->show();
        form->NarrowWindow();
        ASSERT_EQ(form->Width(), 0);
        menu = form->PopupMenu1->Menu();
        QCursor::setPos(300, 200);
        shell.Clear();
    }
    void TearDown() override { menu->hide(); }

    // A restore is seen as the width going back to 680 from the 0 that NarrowWindow leaves.
    bool Restored() const { return form->Width() == 680; }

    // Declared after the base members, so the program starts once the register and the recorder
    // exist.
    StartedProgram program;
    TForm1 *form = nullptr;
    QMenu *menu = nullptr;
};

// Only the mouse message decides: the identifier in WParam is not looked at.
TEST_F(TrayCallback, TrayNotifyActsOnTheMouseMessageAlone) {
    enum class Effect { Restore, Menu, Nothing };
    struct Case {
        qintptr lParam;
        quintptr wParam;
        Effect effect;
    };
    // Only 0x201 restores and only 0x204 opens the menu, each with either identifier. Every other
    // value, 0 included, changes nothing.
    const Case cases[] = {
        {0x201, 100, Effect::Restore}, {0x201, 7, Effect::Restore},   {0x204, 100, Effect::Menu},
        {0x204, 7, Effect::Menu},      {0x200, 100, Effect::Nothing}, {0x202, 100, Effect::Nothing},
        {0x203, 100, Effect::Nothing}, {0x205, 100, Effect::Nothing}, {0x206, 100, Effect::Nothing},
        {0x207, 100, Effect::Nothing}, {0, 100, Effect::Nothing},
    };
    for (const Case &c : cases) {
        // Each case first narrows the window and hides the menu, so one case's effect cannot pass
        // for the next's.
        form->NarrowWindow();
        menu->hide();
        TMessage message{WM_TRAYNOTIFY, c.wParam, c.lParam, 0};
        form->TrayNotify(message);
        SCOPED_TRACE(testing::Message()
                     << "LParam 0x" << std::hex << c.lParam << " WParam " << std::dec << c.wParam);
        EXPECT_EQ(Restored(), c.effect == Effect::Restore);
        EXPECT_EQ(menu->isVisible(), c.effect == Effect::Menu);
        if (c.effect == Effect::Menu) {
            EXPECT_EQ(menu->pos(), QPoint(300, 200)) << "the menu opens at the cursor";
        }
        EXPECT_EQ(message.Result, 0);
    }
}

TEST_F(TrayCallback, ALeftPressRestoresAlsoAnAlreadyRestoredWindowAndAppliesTheTaskbarState) {
    // The second press finds the window already restored and still applies the taskbar state once
    // more.
    for (int press = 0; press < 2; ++press) {
        shell.Clear();
        TMessage message{WM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN, 0};
        form->TrayNotify(message);
        EXPECT_TRUE(Restored());
        EXPECT_EQ(shell.Count(Kind::TaskbarState), 1) << "press " << press;
    }
}

TEST_F(TrayCallback, DispatchSendsTheTrayMessageOnlyToTrayNotify) {
    // Dispatch routes by Msg alone: the next message number, with the same parameters, does not
    // restore.
    TMessage other{WM_TRAYNOTIFY + 1, TRAY_ICON_ID, WM_LBUTTONDOWN, 0};
    form->Dispatch(other);
    EXPECT_FALSE(Restored());

    TMessage tray{WM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN, 0};
    form->Dispatch(tray);
    EXPECT_TRUE(Restored());
}

} // namespace
