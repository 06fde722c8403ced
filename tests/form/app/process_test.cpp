#include "support/register_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// What $XDG_DATA_HOME says when the program starts.
enum class DataHome { Unset, Own, Relative };

// Where the program lies and what its folder holds.
struct Placement {
    const char *name;
    bool registerBesideProgram; // a register written into the program's folder beforehand
    bool installedInDataFolder; // the program in ~/.local/share/ruvo, where scripts/run puts it
    DataHome dataHome;
};

bool WaitFor(const std::function<bool()> &done, const QProcess &process) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
        if (process.state() == QProcess::NotRunning) return false;
        QThread::msleep(50);
    }
    return done();
}

// The built program copied into a folder and started from another folder, as a desktop
// starts it, with a home of its own; offscreen, since no display is needed to start and
// end it.
class RealProgram {
  public:
    explicit RealProgram(const Placement &placement = {"", false, false, DataHome::Own})
        : placement_(placement) {
        QDir().mkpath(ProgramFolder());
        EXPECT_TRUE(QFile::copy(QStringLiteral(RUVO_EXECUTABLE), Program()));
        if (placement.registerBesideProgram) {
            RegisterFixture register_(BesideProgram());
            // A stale stored count: only a start over this file refreshes it.
            register_.AddRow(QStringLiteral("A"), 52, 0);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        if (placement.dataHome == DataHome::Own) env.insert(QStringLiteral("XDG_DATA_HOME"), OwnDataHome());
        if (placement.dataHome == DataHome::Relative)
            env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data"));
        environment_ = env;
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(elsewhere_.path());
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(Program(), {});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~RealProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    QString ProgramFolder() const { return placement_.installedInDataFolder ? LocalShare() : folder_.path(); }
    QString Program() const { return QDir(ProgramFolder()).filePath(QStringLiteral("ruvo")); }
    QString BesideProgram() const { return QDir(ProgramFolder()).filePath(QStringLiteral("dat.sqlite")); }
    QString OwnDataHome() const { return home_.filePath(QStringLiteral("data")); }
    QString LocalShare() const { return home_.filePath(QStringLiteral(".local/share/ruvo")); }
    // Where the register must be: beside the program when it was there, else the user's data folder.
    QString ExpectedFolder() const {
        if (placement_.registerBesideProgram) return ProgramFolder();
        return placement_.dataHome == DataHome::Own ? QDir(OwnDataHome()).filePath(QStringLiteral("ruvo"))
                                                    : LocalShare();
    }
    QString RegisterPath() const { return QDir(ExpectedFolder()).filePath(QStringLiteral("dat.sqlite")); }
    QString StartDirectory() const { return elsewhere_.path(); }
    QString WorkingDirectory() const {
        return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(process_.processId())).canonicalFilePath();
    }
    QProcess &Process() { return process_; }

    // Another start of the same program, by the same user in the same session.
    void StartAnother(QProcess &process, const QStringList &arguments) const {
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(elsewhere_.path());
        process.start(Program(), arguments);
        EXPECT_TRUE(process.waitForStarted());
    }

    // Waits until the start-up has run its first statement: the register then exists, or
    // the one that was there has its counts refreshed.
    bool WaitForRegister() {
        if (!placement_.registerBesideProgram)
            return WaitFor([&] { return QFile::exists(RegisterPath()); }, process_);
        return WaitFor([&] { return RegisterFixture(RegisterPath()).DayCount(QStringLiteral("A")) == 52; },
                       process_);
    }

  private:
    Placement placement_;
    QTemporaryDir folder_, elsewhere_, home_;
    QProcessEnvironment environment_;
    QProcess process_;
};

class RegisterPlace : public ::testing::TestWithParam<Placement> {};

TEST_P(RegisterPlace, TheRegisterIsMadeOrFoundThereAndItsFolderIsTheWorkingDirectory) {
    RealProgram program(GetParam());
    ASSERT_TRUE(program.WaitForRegister()) << program.RegisterPath().toStdString();
    EXPECT_EQ(program.WorkingDirectory(), QFileInfo(program.ExpectedFolder()).canonicalFilePath());

    // No register anywhere else.
    for (const QString &folder : {program.ProgramFolder(), program.StartDirectory(), program.LocalShare(),
                                  QDir(program.OwnDataHome()).filePath(QStringLiteral("ruvo"))}) {
        const QString file = QDir(folder).filePath(QStringLiteral("dat.sqlite"));
        if (file == program.RegisterPath()) continue;
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    }
}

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
    const char *answer;
};

class CommandLineQuestion : public ::testing::TestWithParam<Question> {};

TEST_P(CommandLineQuestion, IsAnsweredWithCodeZeroAndTheRunningInstanceRunsOn) {
    RealProgram running;
    ASSERT_TRUE(running.WaitForRegister());

    QProcess asking;
    running.StartAnother(asking, {QString::fromLatin1(GetParam().argument)});
    // A program that started instead would not end by itself.
    ASSERT_TRUE(asking.waitForFinished(20000));
    EXPECT_EQ(asking.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(asking.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(asking.readAllStandardOutput()).startsWith(QString::fromUtf8(GetParam().answer)));
    // Asked to close, the running one would end at once.
    EXPECT_FALSE(running.Process().waitForFinished(2000));
    EXPECT_EQ(running.Process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Questions, CommandLineQuestion,
                         ::testing::Values(Question{"Help", "--help", "用法：ruvo [1]\n"},
                                           Question{"Version", "--version", "ruvo " RUVO_VERSION "\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every other command line starts the program as ever: the newer start closes the running one.
class OtherArguments : public ::testing::TestWithParam<std::vector<const char *>> {};

TEST_P(OtherArguments, StartTheProgramWhichClosesTheRunningOne) {
    RealProgram running;
    ASSERT_TRUE(running.WaitForRegister());

    QProcess newer;
    QStringList arguments;
    for (const char *argument : GetParam())
        arguments << QString::fromLatin1(argument);
    running.StartAnother(newer, arguments);
    ASSERT_TRUE(running.Process().waitForFinished(20000));
    EXPECT_EQ(running.Process().exitCode(), 0);
    EXPECT_EQ(newer.state(), QProcess::Running);
    newer.kill();
    newer.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(CommandLines, OtherArguments,
                         ::testing::Values(std::vector<const char *>{"1", "--version"},
                                           std::vector<const char *>{"-v"},
                                           std::vector<const char *>{"--versions"},
                                           std::vector<const char *>{"--HELP", "--help"}));

struct NamedSignal {
    const char *name;
    int number;
};

class EndSignal : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(EndSignal, EndsTheProgramAsQuitDoesWithExitCodeZero) {
    RealProgram program;
    ASSERT_TRUE(program.WaitForRegister());

    ::kill(pid_t(program.Process().processId()), GetParam().number);
    ASSERT_TRUE(program.Process().waitForFinished(20000));
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal,
                         ::testing::Values(NamedSignal{"Term", SIGTERM}, NamedSignal{"Int", SIGINT},
                                           NamedSignal{"Hup", SIGHUP}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
