/*
 * Starts the program inside the test process over a temporary program folder and checks what its
 * start does. The day-count refresh comes before the alert level, the level picks the tray
 * picture, and the listing opens. Other tests place the register beside the program or in the
 * user's data folder, or give it broken, unwritable or locked, and check the one message shown.
 * Still others compare the form with its design. ShellRecorder and MessageBoxRecorder catch the
 * tray and message-box calls, and AlertLevel holds the level the last evaluation left.
 */
#include "db/database.h"
#include "forms/application.h"
#include "program_test_support.h"
#include "support/message_box_recorder.h"
#include "support/permissions_enforced.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Kind = ShellCall::Kind;

TEST(Startup, FormCreateRefreshesFirstThenGivesTheLevelsPictureAddsTheIconAndOpensTheListing) {
    TempProgramFolder folder;
    {
        RegisterFixture register_(folder.RegisterPath());
        // Stored counts from an earlier start; only the refresh makes the first row past 55.
        register_.AddRow(QStringLiteral("OLD"), 60, 0);
        register_.AddRow(QStringLiteral("NEW"), 3, 30);
    }
    ShellRecorder shell;
    // Constructing it runs the whole start-up.
    StartedProgram program;
    TForm1 *form = program.Form();

    RegisterFixture register_(folder.RegisterPath());
    // The refresh wrote each count from its purchase date: 60 and 3.
    EXPECT_EQ(register_.DayCount(QStringLiteral("OLD")), 60);
    EXPECT_EQ(register_.DayCount(QStringLiteral("NEW")), 3);
    // Level 3 follows from OLD's 60.
    EXPECT_EQ(AlertLevel, 3);

    ASSERT_EQ(shell.Count(Kind::AddIcon), 1);
    // The added icon's 32 × 32 image is compared with the red notebook's.
    EXPECT_EQ(AddedPicture(shell), NotebookShown(TNotebook::Red));
    EXPECT_EQ(shell.Count(Kind::DeleteIcon), 0);

    // The listing, in purchase-date order, shows the refreshed counts.
    ASSERT_TRUE(form->Query1->Active());
    EXPECT_EQ(form->Query1->RecordCount(), 2);
    // The older purchase, OLD, comes first.
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("OLD"));
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("gmts"))->AsInteger(), 60);
    EXPECT_EQ(Application->MainForm(), form);
}

TEST(Startup, WithoutARegisterBesideTheProgramOneIsCreatedEmptyInTheUsersDataFolder) {
    TempProgramFolder folder;
    QTemporaryDir elsewhere;
    // The working directory before the start, which the program must leave.
    QDir::setCurrent(elsewhere.path());
    ShellRecorder shell;
    StartedProgram program;

    // The program has moved its working directory to the user's data folder.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder.UserDataPath()).canonicalPath());
    EXPECT_TRUE(QFile::exists(folder.UserRegisterPath()));
    // Exists looks in the program's folder.
    EXPECT_FALSE(folder.Exists(QStringLiteral("dat.sqlite")));
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("dat.sqlite"))));
    // The register's folder is made for its user alone.
    const QFile::Permissions permissions = QFile::permissions(folder.UserDataPath());
    // Owner read, write and search, and no group or other bits at all, as with mode 0700.
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(AlertLevel, 1); // an empty register: level 1, and the grey icon is added all the same
    EXPECT_EQ(shell.Count(Kind::AddIcon), 1);
}

TEST(Startup, ARegisterBesideTheProgramIsTheOneUsedWhateverTheStartingDirectory) {
    TempProgramFolder folder;
    {
        RegisterFixture register_(folder.RegisterPath());
        register_.AddRow(QStringLiteral("A"), 52, 0);
    }
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    ShellRecorder shell;
    StartedProgram program;

    // The register beside the program decides the working directory, whichever folder the start
    // came from.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder.Path()).canonicalPath());
    EXPECT_EQ(RegisterFixture(folder.RegisterPath()).DayCount(QStringLiteral("A")), 52);
    // Level 2 for a count of 52.
    EXPECT_EQ(AlertLevel, 2);
    // The user's data folder is not even created.
    EXPECT_FALSE(QFile::exists(folder.UserDataPath()));
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("dat.sqlite"))));
}

// A register that cannot be used at start, and what the officer is told.
struct BrokenRegister {
    const char *name;
    // Another program may hold the file for as long as the program runs.
    void (*make)(const TempProgramFolder &folder, std::unique_ptr<RegisterFixture> &holder);
    QMessageBox::Icon icon;
    const char *words;  // null: the engine's own text
    bool beforeTheIcon; // the start stops before it makes the tray's icon
};

// Three ways the register can be unusable. The first two are reported in a critical box with the
// engine's own words. The held file is reported with the program's sentence and no box icon.
const BrokenRegister brokenRegisters[] = {
    {"NotADatabase",
     [](const TempProgramFolder &folder, std::unique_ptr<RegisterFixture> &) {
         // Comma-separated text repeated 50 times: a file of the register's name that is no SQLite
         // database.
         folder.WriteFile(QStringLiteral("dat.sqlite"),
                          QByteArray("qysh,qymc\n110101,某公司\n").repeated(50));
     },
     QMessageBox::Critical, nullptr, true},
    {"NoTableDat",
     [](const TempProgramFolder &folder, std::unique_ptr<RegisterFixture> &) {
         // A SQLite database of another program: valid, but without our table.
         TDatabase(folder.RegisterPath())
             .ExecDirect(QStringLiteral("create table other (x); insert into other values (1);"));
     },
     QMessageBox::Critical, nullptr, true},
    // Held so that not even reading gets through.
    {"HeldByAnotherProgram",
     [](const TempProgramFolder &folder, std::unique_ptr<RegisterFixture> &holder) {
         // The fixture outlives the start because the test owns the unique_ptr.
         holder = std::make_unique<RegisterFixture>(folder.RegisterPath());
         holder->AddRow(QStringLiteral("A"), 60);
         holder->Lock();
     },
     QMessageBox::NoIcon, "数据文件正被其他程序占用：购买天数未能更新，修改暂时无法保存。", false},
};

class FailedStartup : public ::testing::TestWithParam<BrokenRegister> {};

TEST_P(FailedStartup, ErrorShownOnceWindowStillOpensNoTrayIconFileUntouched) {
    TempProgramFolder folder;
    std::unique_ptr<RegisterFixture> holder;
    GetParam().make(folder, holder);
    // The file's bytes before the start, compared at the end to show that nothing was written.
    const QByteArray before = folder.ReadFile(QStringLiteral("dat.sqlite"));

    ShellRecorder shell;
    MessageBoxRecorder boxes;
    {
        StartedProgram program;
        // Exactly one box during the start itself.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].Caption, QStringLiteral("ruvo"));
        EXPECT_EQ(boxes.boxes[0].Icon, GetParam().icon);
        if (GetParam().words)
            EXPECT_EQ(boxes.boxes[0].Text, QString::fromUtf8(GetParam().words));
        else
            EXPECT_FALSE(boxes.boxes[0].Text.isEmpty());
        EXPECT_EQ(shell.Count(Kind::AddIcon), 0);
        // No evaluation has run, so no level is set.
        EXPECT_EQ(AlertLevel, 0);
        // Only the failures that stop before the icon must lack an icon object; the held file may
        // have one.
        if (GetParam().beforeTheIcon) EXPECT_EQ(program.Form()->TrayIconObject(), nullptr);
        EXPECT_FALSE(program.Form()->Query1->Active());

        bool shownInLoop = false;
        // Runs inside the loop, records whether the window is shown there, and closes it so that
        // Run returns.
        QTimer::singleShot(0, [&] {
            shownInLoop = program.Form()->isVisible();
            program.Form()->Close();
        });
        Application->Run();
        EXPECT_TRUE(shownInLoop);
    }
    // Still one box: neither the loop nor the end added another.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    // Unlocked before reading, since the lock keeps out even reads.
    if (holder) holder->Unlock();
    EXPECT_EQ(folder.ReadFile(QStringLiteral("dat.sqlite")), before);
}

INSTANTIATE_TEST_SUITE_P(Registers, FailedStartup, ::testing::ValuesIn(brokenRegisters),
                         [](const auto &info) { return std::string(info.param.name); });

// A register that can be read but not written at start: said once, in the officer's words,
// and the program goes on for reading with the day counts as stored.
struct UnwritableRegister {
    const char *name;
    void (*arrange)(ProgramOverRegister &program, std::optional<TDatabase> &otherProgram,
                    std::optional<PermissionsEnforced> &enforced);
    QString words;
};

const UnwritableRegister unwritableRegisters[] = {
    {"ReadOnly",
     [](ProgramOverRegister &program, std::optional<TDatabase> &,
        std::optional<PermissionsEnforced> &enforced) {
         // Read-only for owner, group and others.
         QFile::setPermissions(program.folder.RegisterPath(),
                               QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         // Kept until after the file is compared.
         enforced.emplace();
     },
     QStringLiteral("数据文件是只读的：本次只能查看，修改无法保存。")},
    {"HeldForWritingByAnotherProgram",
     [](ProgramOverRegister &program, std::optional<TDatabase> &otherProgram,
        std::optional<PermissionsEnforced> &) {
         otherProgram.emplace(program.folder.RegisterPath());
         // BEGIN IMMEDIATE takes SQLite's reserved lock at once, so other connections can still
         // read but not write until it is rolled back.
         otherProgram->ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
     },
     QStringLiteral("数据文件正被其他程序占用：购买天数未能更新，修改暂时无法保存。")},
};

class UnwritableStartup : public ::testing::TestWithParam<UnwritableRegister> {};

TEST_P(UnwritableStartup, IsSaidOnceAndTheRegisterCanBeRead) {
    ProgramOverRegister program;
    // Bought 60 days back but stored as 56; a refresh that worked would write 60.
    program.register_.AddRow(QStringLiteral("A"), 60, 56); // counted at an earlier start
    const QByteArray before = program.folder.ReadFile(QStringLiteral("dat.sqlite"));
    std::optional<TDatabase> otherProgram;
    std::optional<PermissionsEnforced> enforced;
    GetParam().arrange(program, otherProgram, enforced);
    MessageBoxRecorder boxes;

    TForm1 *form = program.Start();

    // Exactly one message, in exactly these words.
    ASSERT_EQ(boxes.Texts(), QStringList{GetParam().words});
    EXPECT_EQ(boxes.boxes[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(AlertLevel, 3) << "the level of the stored day counts";
    EXPECT_EQ(program.shell.Count(Kind::AddIcon), 1);
    ASSERT_TRUE(form->Query1->Active());
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    // The stored 56 is listed, not the 60 that the refresh could not write.
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("gmts"))->AsInteger(), 56);
    // The program ends first; only then does the other connection roll back and the enforced
    // permissions go, before the file is compared.
    program.End();
    if (otherProgram) otherProgram->ExecDirect(QStringLiteral("ROLLBACK"));
    enforced.reset();
    EXPECT_EQ(program.folder.ReadFile(QStringLiteral("dat.sqlite")), before);
}

INSTANTIATE_TEST_SUITE_P(Registers, UnwritableStartup, ::testing::ValuesIn(unwritableRegisters),
                         [](const auto &info) { return std::string(info.param.name); });

// A start over a locked register: it fails at the day-count refresh and adds no icon, and
// later evaluations find the register free or not.
class FailedAtRefresh : public ::testing::Test {
  protected:
    // Starts over one row whose purchase lies `daysAgo` back, `dayCount` stored by an earlier start.
    TForm1 *StartLocked(int daysAgo, int dayCount) {
        program.register_.AddRow(QStringLiteral("A"), daysAgo, dayCount);
        // Locked before the start, so the start's refresh fails.
        program.register_.Lock();
        TForm1 *form = program.Start();
        // The failed refresh shows one box and adds no icon.
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(program.shell.Count(Kind::AddIcon), 0);
        return form;
    }

    ProgramOverRegister program;
    MessageBoxRecorder boxes;
};

TEST_F(FailedAtRefresh, ALaterEvaluationWorksOnceTheRegisterIsFree) {
    // Bought 52 days back and stored as 52, so a refresh would change nothing and the level
    // depends only on whether the register can be read.
    TForm1 *form = StartLocked(52, 52);

    // Still locked: the evaluation fails like any statement, and nothing else happens.
    EXPECT_THROW(form->RefreshAlertLevel(), EDatabaseError);
    // No tray call at all since the start: the failed evaluation neither deleted nor added an
    // icon.
    EXPECT_TRUE(program.shell.calls.empty());

    program.register_.Unlock();
    form->RefreshAlertLevel();
    EXPECT_EQ(AlertLevel, 2);
    // The evaluation deletes the tray icon and adds it again with the new picture, once each.
    EXPECT_EQ(program.shell.Count(Kind::DeleteIcon), 1);
    ASSERT_EQ(program.shell.Count(Kind::AddIcon), 1);
    ASSERT_NE(form->TrayIconObject(), nullptr);
    // Level 2 shows the blue notebook.
    EXPECT_EQ(Shown(form->TrayIconObject()->Handle()), NotebookShown(TNotebook::Blue));
}

// The stored count says 3 days; by today's date the purchase is 60 days back. The officer's next
// action (a save, a column exit) catches the counts up before its evaluation, so the icon it
// adds never shows the earlier day's counts.
TEST_F(FailedAtRefresh, TheNextActionRefreshesTheDayCountsBeforeItsEvaluation) {
    TForm1 *form = StartLocked(60, 3);

    program.register_.Unlock();
    // The catch-up writes 60 from the purchase date before the evaluation reads it.
    form->CatchUpDayCounts();
    form->RefreshAlertLevel();
    EXPECT_EQ(program.register_.DayCount(QStringLiteral("A")), 60);
    // 60 gives level 3 and the red notebook.
    EXPECT_EQ(AlertLevel, 3);
    ASSERT_EQ(program.shell.Count(Kind::AddIcon), 1);
    EXPECT_EQ(AddedPicture(program.shell), NotebookShown(TNotebook::Red));

    // Once refreshed, later actions leave the counts to the single-row writes.
    program.register_.SetDayCount(QStringLiteral("A"), 4);
    // A second catch-up leaves the 4 alone, since the counts were already refreshed once.
    form->CatchUpDayCounts();
    form->RefreshAlertLevel();
    EXPECT_EQ(program.register_.DayCount(QStringLiteral("A")), 4);
    // Level 1 for a count of 4.
    EXPECT_EQ(AlertLevel, 1);
}

// Evaluating the level only reads, whatever is due: the refresh is a step of its own.
TEST_F(FailedAtRefresh, AnEvaluationAloneNeverWrites) {
    TForm1 *form = StartLocked(60, 3);

    program.register_.Unlock();
    form->RefreshAlertLevel();
    // The stored 3 stays, though the purchase is 60 days back.
    EXPECT_EQ(program.register_.DayCount(QStringLiteral("A")), 3);
    EXPECT_EQ(AlertLevel, 1) << "the level of the stored count";
}

TEST(Startup, TheFormIsTheDesignedBorderlessWindowOnTop) {
    TempProgramFolder folder;
    ShellRecorder shell;
    StartedProgram program;
    TForm1 *form = program.Form();
    // The form is the size of Image1, which covers it from the corner.
    EXPECT_EQ(form->size(), QSize(678, 582));
    EXPECT_EQ(form->Caption(), QStringLiteral("Form1"));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window-type part of the flags, apart from the hints, must be exactly Qt::Tool.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(form->Position, poDesktopCenter);
    EXPECT_EQ(form->N1->Caption(), QStringLiteral("退出"));
    // The listing query is editable, the second query is read-only, and the grid shows the
    // listing.
    EXPECT_TRUE(form->Query1->RequestLive);
    EXPECT_FALSE(form->Query2->RequestLive);
    EXPECT_EQ(form->DataSource1->DataSet, form->Query1);
}

struct Placed {
    const char *name;
    QRect geometry;
    bool visible;
};

class Layout : public ::testing::TestWithParam<Placed> {};

TEST_P(Layout, EveryControlAtItsPlaceAndSizeShownOrHiddenAsDesigned) {
    TempProgramFolder folder;
    ShellRecorder shell;
    StartedProgram program;
    // Found by object name among the form's children.
    auto *control = program.Form()->findChild<QWidget *>(QString::fromLatin1(GetParam().name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), GetParam().geometry);
    // isHidden rather than isVisible, since it tells whether the control itself was hidden,
    // whether or not the form has been shown yet.
    EXPECT_EQ(!control->isHidden(), GetParam().visible);
}

// The entry row (Edit1 to Edit6 and BitBtn1, at y 498) and Image2 to Image4 start hidden; the
// other controls show.
INSTANTIATE_TEST_SUITE_P(
    Controls, Layout,
    ::testing::Values(Placed{"Image1", {0, 0, 678, 582}, true},
                      Placed{"SpeedButton2", {621, 3, 52, 22}, true},
                      Placed{"SpeedButton1", {309, 45, 130, 32}, true},
                      Placed{"SpeedButton3", {468, 45, 127, 32}, true},
                      Placed{"Image2", {621, 36, 32, 32}, false}, Placed{"Image3", {630, 27, 32, 32}, false},
                      Placed{"Image4", {642, 45, 32, 32}, false}, Placed{"DBGrid1", {3, 78, 676, 415}, true},
                      Placed{"Edit1", {9, 498, 126, 20}, false}, Placed{"Edit2", {135, 498, 190, 20}, false},
                      Placed{"Edit3", {326, 498, 63, 20}, false}, Placed{"Edit4", {391, 498, 67, 20}, false},
                      Placed{"Edit5", {459, 498, 62, 20}, false}, Placed{"Edit6", {522, 498, 67, 20}, false},
                      Placed{"BitBtn1", {590, 496, 60, 20}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Startup, TabWalksTheEntryRowInOrderAndLabelsStandAtTheirPlace) {
    TempProgramFolder folder;
    ShellRecorder shell;
    StartedProgram program;
    TForm1 *form = program.Form();
    const std::vector<QWidget *> chain{form->Edit1, form->Edit2, form->Edit3,  form->Edit4,
                                       form->Edit5, form->Edit6, form->BitBtn1};
    // Compares each control with the next: six pairs for seven controls.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_EQ(chain[i]->nextInFocusChain(), chain[i + 1]) << i;
    // The grid takes no Tab focus.
    EXPECT_EQ(form->DBGrid1->focusPolicy() & Qt::TabFocus, 0);
    // Label2 stands 21 pixels below Label1.
    EXPECT_EQ(form->Label1->pos(), QPoint(93, 540));
    EXPECT_EQ(form->Label2->pos(), QPoint(93, 561));
    EXPECT_FALSE(form->Label1->Caption().isEmpty());
}

} // namespace
