/*
 * Checks the copy of the register the program makes as it starts. The copy is a file under backups
 * named with today's ISO date (yyyy-MM-dd), and it is taken before the start's refresh changes the
 * day counts. A copy already made that day is kept. A failed copy is reported on standard error
 * and the start goes on.
 */
#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Relative to the program folder; the date part comes from the clock at the time of the call.
QString TodaysBackup() {
    return QStringLiteral("backups/dat-%1.sqlite").arg(QDate::currentDate().toString(Qt::ISODate));
}

TEST(StartBackup, TheDaysCopyHoldsTheRegisterAsItWasBeforeTheRefresh) {
    TempProgramFolder folder;
    {
        RegisterFixture register_(folder.RegisterPath());
        register_.AddRow(QStringLiteral("OLD"), 60, 7); // the refresh makes the count 60
    }
    ShellRecorder shell;
    {
        StartedProgram program;
        // While the program runs, the register already shows the refreshed count.
        EXPECT_EQ(RegisterFixture(folder.RegisterPath()).DayCount(QStringLiteral("OLD")), 60);
    }
    ASSERT_TRUE(folder.Exists(TodaysBackup()));
    // The copy still holds 7, so it was taken before the refresh wrote 60.
    EXPECT_EQ(RegisterFixture(folder.FilePath(TodaysBackup())).DayCount(QStringLiteral("OLD")), 7);

    // A second start the same day keeps the first copy.
    { StartedProgram again; }
    // Still 7 although the register now holds 60, so the second start did not overwrite the day's
    // copy.
    EXPECT_EQ(RegisterFixture(folder.FilePath(TodaysBackup())).DayCount(QStringLiteral("OLD")), 7);
}

TEST(StartBackup, AFailedCopyNeverStopsTheStart) {
    TempProgramFolder folder;
    {
        RegisterFixture register_(folder.RegisterPath());
        register_.AddRow(QStringLiteral("OLD"), 60, 7);
    }
    // A plain file named backups stands where the folder must be made, so the copy fails.
    folder.WriteFile(QStringLiteral("backups"), "a file where the folder would go");
    ShellRecorder shell;
    testing::internal::CaptureStderr();
    StartedProgram program;
    const std::string told = testing::internal::GetCapturedStderr();
    // Standard error is captured around the start only, so the word must come from the start's
    // report of the failed copy.
    EXPECT_NE(told.find("备份"), std::string::npos) << told;
    EXPECT_EQ(RegisterFixture(folder.RegisterPath()).DayCount(QStringLiteral("OLD")), 60);
    // The start went on past the failure: the level was evaluated, the refresh wrote 60, and the
    // query is open.
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_TRUE(program.Form()->Query1->Active());
}

} // namespace
