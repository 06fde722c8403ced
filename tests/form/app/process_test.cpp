/*
 * Runs the built program as a separate process from a copied install and checks what can be seen
 * of it from outside. It checks where the register is made or found and which folder the program
 * works in. A second start with --help or --version is answered and exits with code 0 while the
 * first start runs on, and any other command line is refused with code 2. SIGTERM, SIGINT and
 * SIGHUP each end it with code 0. Most tests start a RealProgram over a fresh ProgramInstall and
 * wait for its register first, so start-up is over before anything else reaches the program.
 */
#include "real_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

class RegisterPlace : public ::testing::TestWithParam<Placement> {};

TEST_P(RegisterPlace, TheRegisterIsMadeOrFoundThereAndItsFolderIsTheWorkingDirectory) {
    // The constructor copies the executable into the placement's program folder. In the
    // beside-the-program cases it also writes a row A bought 52 days back with a stored count of
    // 0, which WaitForRegister then watches become 52.
    ProgramInstall install(GetParam());
    RealProgram program(install);
    // On failure the expected register path is printed, showing which folder the placement chose.
    ASSERT_TRUE(program.WaitForRegister()) << install.RegisterPath().toStdString();
    // Both sides are made canonical because the temporary folders may be reached through symbolic
    // links; the program's side comes from /proc.
    EXPECT_EQ(program.WorkingDirectory(), QFileInfo(install.ExpectedFolder()).canonicalFilePath());

    // No register anywhere else.
    for (const QString &folder : {install.ProgramFolder(), install.StartDirectory(), install.LocalShare(),
                                  QDir(install.OwnDataHome()).filePath(QStringLiteral("ruvo"))}) {
        const QString file = QDir(folder).filePath(QStringLiteral("dat.sqlite"));
        // One candidate is the expected folder in each placement. For
        // BesideTheProgramInstalledByScriptsRun the program folder and ~/.local/share/ruvo are the
        // same, and that folder is the one skipped.
        if (file == install.RegisterPath()) continue;
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    }
}

// The fields are the name, a register beside the program, installed in the data folder, and what
// $XDG_DATA_HOME holds. With DataHome::Relative the variable is "data", and the register is still
// expected in ~/.local/share/ruvo.
INSTANTIATE_TEST_SUITE_P(
    Placements, RegisterPlace,
    ::testing::Values(Placement{"BesideTheProgram", true, false, DataHome::Own},
                      Placement{"InTheDataHome", false, false, DataHome::Own},
                      Placement{"InLocalShareWithoutDataHome", false, false, DataHome::Unset},
                      Placement{"InLocalShareWhenTheDataHomeIsRelative", false, false, DataHome::Relative},
                      Placement{"BesideTheProgramInstalledByScriptsRun", false, true, DataHome::Unset},
                      Placement{"BesideTheProgramInstalledByScriptsRunOnceItExists", true, true,
                                DataHome::Unset}),
    [](const auto &info) { return std::string(info.param.name); });

// A command line that asks a question, and how the answer begins.
struct Question {
    const char *name;
    const char *argument;
    // Only this prefix of standard output is checked.
    const char *answer;
};

class CommandLineQuestion : public ::testing::TestWithParam<Question> {};

TEST_P(CommandLineQuestion, IsAnsweredWithCodeZeroAndTheRunningInstanceRunsOn) {
    ProgramInstall install;
    RealProgram running(install);
    // The first instance must be up before the question, so that the second start meets a running
    // one.
    ASSERT_TRUE(running.WaitForRegister());

    QProcess asking;
    // Same home and runtime folder as the running instance, so the question reaches the same
    // single-instance channel.
    install.Start(asking, {QString::fromLatin1(GetParam().argument)});
    // A program that started instead would not end by itself.
    ASSERT_TRUE(asking.waitForFinished(20000));
    EXPECT_EQ(asking.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(asking.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(asking.readAllStandardOutput()).startsWith(QString::fromUtf8(GetParam().answer)));
    // Asked to close, the running one would end at once.
    EXPECT_FALSE(running.Process().waitForFinished(2000));
    // The two-second wait must have run out with the first instance still running.
    EXPECT_EQ(running.Process().state(), QProcess::Running);
}

// RUVO_VERSION is joined to the literals at compile time: "ruvo", a space, the version and a
// newline.
INSTANTIATE_TEST_SUITE_P(Questions, CommandLineQuestion,
                         ::testing::Values(Question{"Help", "--help", "用法：ruvo [1]\n"},
                                           Question{"Version", "--version", "ruvo " RUVO_VERSION "\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every mode, and both ways of choosing a register on a server.
TEST(CommandLineHelp, ListsEveryModeAndTheServerSettings) {
    // No instance is running here; the help comes from a start on its own.
    ProgramInstall install;
    QProcess asking;
    install.Start(asking, {QStringLiteral("--help")});
    ASSERT_TRUE(asking.waitForFinished(20000));
    const QString help = QString::fromUtf8(asking.readAllStandardOutput());
    for (const char *part : {"ruvo [1]", "--import", "--dry-run", "--export", "--help", "--version", ".xlsx",
                             "RUVO_REGISTER", "[register]", "server="})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part << "\n" << help.toStdString();
}

// Every other command line is refused: the usage on standard error, code 2, no window, and
// the running instance runs on.
class RefusedArguments : public ::testing::TestWithParam<std::vector<const char *>> {};

TEST_P(RefusedArguments, AreToldTheUsageAndLeaveTheRunningOneAlone) {
    ProgramInstall install;
    // Timed, so the running instance logs its moments and keeps its standard error for Moments.
    RealProgram running(install, true);
    ASSERT_TRUE(running.WaitForRegister());

    QProcess refused;
    QStringList arguments;
    for (const char *argument : GetParam())
        arguments << QString::fromLatin1(argument);
    install.Start(refused, arguments);
    ASSERT_TRUE(refused.waitForFinished(20000));
    EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
    // Code 2 marks a refused command line, apart from the 0 of an answered question.
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(refused.readAllStandardError()).contains(QStringLiteral("用法：ruvo [1]")));
    EXPECT_TRUE(refused.readAllStandardOutput().isEmpty());
    // A start of our own after it: once the running one has heard of it, it has heard of any
    // start that reached it before.
    ASSERT_TRUE(install.SendToChannel("close 0\n")) << "the running one let go of its channel";
    // The test's own process id is expected in the moment, which tells this connection apart from
    // the refused start.
    const QString ours = QStringLiteral("heard from start %1").arg(QCoreApplication::applicationPid());
    QElapsedTimer waited;
    waited.start();
    while (running.Moments(ours) == 0 && waited.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_EQ(running.Moments(ours), 1);
    // The \d+ matches any start, so a count of 1 means only ours was heard and the refused start
    // never got through.
    EXPECT_EQ(running.Moments(QStringLiteral("heard from start \\d+")), 1) << "the refused start reached it";
    EXPECT_EQ(running.Process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, RefusedArguments,
                         ::testing::Values(std::vector<const char *>{"1", "--version"},
                                           std::vector<const char *>{"-v"},
                                           std::vector<const char *>{"--versions"},
                                           std::vector<const char *>{"--HELP", "--help"},
                                           std::vector<const char *>{"--import=f.csv", "--dryrun"},
                                           std::vector<const char *>{"0"}));

struct NamedSignal {
    const char *name;
    int number;
};

class EndSignal : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(EndSignal, EndsTheProgramAsQuitDoesWithExitCodeZero) {
    ProgramInstall install;
    RealProgram program(install);
    ASSERT_TRUE(program.WaitForRegister());

    ::kill(pid_t(program.Process().processId()), GetParam().number);
    ASSERT_TRUE(program.Process().waitForFinished(20000));
    // QProcess reports CrashExit for a process ended by a signal, so NormalExit with code 0 shows
    // that the program handled the signal and quit by itself.
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal,
                         ::testing::Values(NamedSignal{"Term", SIGTERM}, NamedSignal{"Int", SIGINT},
                                           NamedSignal{"Hup", SIGHUP}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
