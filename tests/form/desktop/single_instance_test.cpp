#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// Real processes holding the channel; each test is a session of its own (its own runtime folder).
class SingleInstanceProcesses : public testing::Test {
  protected:
    void TearDown() override {
        for (auto &process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // A process of the peer program, owned by the test.
    QProcess *Start(const QTemporaryDir &session) {
        QProcess *process = processes_.emplace_back(std::make_unique<QProcess>()).get();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(SINGLE_INSTANCE_PEER), {});
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    QProcess *Start() { return Start(runtime); }

    // True once the process stands as the running instance.
    static bool StandsAsRunning(QProcess &process) {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000)) return false;
        return process.readLine() == "running\n";
    }

    static bool EndedWithCodeZero(QProcess &process) {
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(20000);
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static void ExpectStillRunning(QProcess &process) {
        EXPECT_FALSE(process.waitForFinished(300)) << "the newest instance ended";
        EXPECT_EQ(process.state(), QProcess::Running);
    }

    // Starts a newer instance while `older` runs: the older ends with code 0, the newer stays.
    QProcess *ExpectReplacedByANewer(QProcess &older) {
        QProcess *const newer = Start();
        EXPECT_TRUE(EndedWithCodeZero(older));
        EXPECT_TRUE(StandsAsRunning(*newer));
        ExpectStillRunning(*newer);
        return newer;
    }

    QTemporaryDir runtime;

  private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(SingleInstanceProcesses, TheOlderEndsWithCodeZeroAndTheNewerRuns) {
    QProcess *const older = Start();
    ASSERT_TRUE(StandsAsRunning(*older));
    ExpectReplacedByANewer(*older);
}

TEST_F(SingleInstanceProcesses, AKilledInstanceLeavesNothingThatBlocksTheNextStart) {
    QProcess *const killed = Start();
    ASSERT_TRUE(StandsAsRunning(*killed));
    ::kill(pid_t(killed->processId()), SIGKILL);
    ASSERT_TRUE(killed->waitForFinished(5000));

    QProcess *const next = Start();
    ASSERT_TRUE(StandsAsRunning(*next));
    // It holds the channel itself: the start after it closes it.
    ExpectReplacedByANewer(*next);
}

TEST_F(SingleInstanceProcesses, StartsAtTheSameMomentLeaveOne) {
    std::vector<QProcess *> started;
    for (int i = 0; i < 3; ++i)
        started.push_back(Start());
    auto running = [&] {
        std::vector<QProcess *> left;
        for (QProcess *process : started) {
            process->waitForFinished(50);
            if (process->state() != QProcess::NotRunning) left.push_back(process);
        }
        return left;
    };
    auto survivors = running();
    for (int round = 0; round < 200 && survivors.size() > 1; ++round)
        survivors = running();
    ASSERT_EQ(survivors.size(), 1u) << "instances left running";
    for (QProcess *process : started) {
        if (process != survivors.front()) {
            EXPECT_TRUE(EndedWithCodeZero(*process));
        }
    }
    EXPECT_TRUE(StandsAsRunning(*survivors.front()));
    ExpectStillRunning(*survivors.front());
}

TEST_F(SingleInstanceProcesses, SessionsWithTheirOwnRuntimeFolderDoNotMeet) {
    QTemporaryDir otherSession;
    QProcess *const here = Start();
    ASSERT_TRUE(StandsAsRunning(*here));
    QProcess *const there = Start(otherSession);
    ASSERT_TRUE(StandsAsRunning(*there));
    ExpectStillRunning(*here);
}

} // namespace
