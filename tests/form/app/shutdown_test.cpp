/*
 * Checks quitting from the tray menu. An unposted grid edit is written to the register and the
 * event loop ends, but the tray icon is deleted only when the form is destroyed.
 */
#include "forms/application.h"
#include "program_test_support.h"

#include <QAction>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Kind = ShellCall::Kind;

TEST(Shutdown, QuitFromTheTrayMenuPostsTheEditEndsTheLoopAndTheEndRemovesTheIcon) {
    ProgramOverRegister program;
    program.register_.AddRow(QStringLiteral("A"), 20);
    ShellRecorder &shell = program.shell;
    {
        TForm1 *form = program.Start();
        // Runs once the loop has started, so the edit and the quit happen inside Run.
        QTimer::singleShot(0, form, [form] {
            // An edit left unposted in the grid.
            form->Query1->Edit();
            form->Query1->FieldByName(QStringLiteral("gmts"))->SetAsString(QStringLiteral("7"));
            form->N1->Action()->trigger();
        });
        Application->Run();
        EXPECT_TRUE(Application->Terminated());
        EXPECT_EQ(shell.Count(Kind::DeleteIcon), 0); // the icon stays until the form goes
        // Cleared so that only the calls made while ending are counted, and front() is the
        // deletion.
        shell.Clear();
        program.End();
    }
    ASSERT_EQ(shell.Count(Kind::DeleteIcon), 1);
    EXPECT_EQ(shell.calls.front().data.uID, TRAY_ICON_ID);
    EXPECT_EQ(shell.Count(Kind::AddIcon), 0);
    // The 7 typed into the grid was posted.
    EXPECT_EQ(program.register_.DayCount(QStringLiteral("A")), 7);
}

} // namespace
