#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The built program copied into a folder of its own and started from another folder, as
// a desktop starts it; offscreen, since no display is needed to start and end it.
class RealProgram {
  public:
    RealProgram() {
        const QString program = folder_.filePath(QStringLiteral("ruvo"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(RUVO_EXECUTABLE), program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(elsewhere_.path());
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(program, {});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~RealProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Waits until the start-up has run its first statement: the register then exists.
    bool WaitForRegister() {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(RegisterPath()) && waited.elapsed() < 20000) {
            if (process_.state() == QProcess::NotRunning) return false;
            QThread::msleep(50);
        }
        // The end-request handling is in place before the form is created, so a signal from
        // now on is handled whenever the loop gets to it.
        return QFile::exists(RegisterPath());
    }
    QString RegisterPath() const { return folder_.filePath(QStringLiteral("dat.sqlite")); }
    QString StartDirectory() const { return elsewhere_.path(); }
    QProcess &Process() { return process_; }

  private:
    QTemporaryDir folder_, elsewhere_, home_;
    QProcess process_;
};

struct NamedSignal {
    const char *name;
    int number;
};

class EndSignal : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(EndSignal, EndsTheProgramAsQuitDoesWithExitCodeZero) {
    RealProgram program;
    ASSERT_TRUE(program.WaitForRegister());
    // The register was made in the program's own folder, not where it was started from.
    EXPECT_FALSE(QFile::exists(QDir(program.StartDirectory()).filePath(QStringLiteral("dat.sqlite"))));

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
