#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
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
    QProcess *Start(const QTemporaryDir &session, const QStringList &arguments = {}) {
        QProcess *process = processes_.emplace_back(std::make_unique<QProcess>()).get();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(SINGLE_INSTANCE_PEER), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    QProcess *Start() { return Start(runtime); }

    // Everything the process printed so far.
    QByteArray Printed(QProcess &process) {
        QByteArray &printed = printed_[&process];
        printed += process.readAllStandardOutput();
        return printed;
    }

    // Waits up to 20 s until the process has printed `text`.
    bool WaitForPrinted(QProcess &process, QByteArrayView text) {
        for (int round = 0; round < 200; ++round) {
            if (Printed(process).contains(text)) return true;
            if (process.state() == QProcess::NotRunning) break;
            process.waitForReadyRead(100);
        }
        return Printed(process).contains(text);
    }

    // True once the process stands as the running instance.
    bool StandsAsRunning(QProcess &process) { return WaitForPrinted(process, "running\n"); }

    // The number the process took in the session's start order; 0 before it printed it.
    quint64 StartNumber(QProcess &process) {
        const QByteArray printed = Printed(process);
        const qsizetype at = printed.indexOf("start ");
        return at < 0 ? 0 : printed.mid(at + 6).split('\n').front().toULongLong();
    }

    bool WaitForStartNumber(QProcess &process) { return WaitForPrinted(process, "start "); }

    // The processes of `started` still running once all but one have ended, or after 20 s.
    static std::vector<QProcess *> Survivors(const std::vector<QProcess *> &started) {
        std::vector<QProcess *> left;
        for (int round = 0; round < 200; ++round) {
            left.clear();
            for (QProcess *process : started) {
                process->waitForFinished(50);
                if (process->state() != QProcess::NotRunning) left.push_back(process);
            }
            if (left.size() <= 1) break;
        }
        return left;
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
    std::map<QProcess *, QByteArray> printed_;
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

TEST_F(SingleInstanceProcesses, StartsAtTheSameMomentLeaveTheNewest) {
    std::vector<QProcess *> started;
    for (int i = 0; i < 3; ++i)
        started.push_back(Start());
    const auto survivors = Survivors(started);
    ASSERT_EQ(survivors.size(), 1u) << "instances left running";
    QProcess &survivor = *survivors.front();
    EXPECT_TRUE(StandsAsRunning(survivor));
    ExpectStillRunning(survivor);
    for (QProcess *process : started) {
        if (process == &survivor) continue;
        EXPECT_TRUE(EndedWithCodeZero(*process));
        // An instance that ended may have done so before it printed its number.
        EXPECT_LT(StartNumber(*process), StartNumber(survivor)) << "an older instance outlived a newer";
    }
    EXPECT_EQ(StartNumber(survivor), 3u);
}

// An older instance that answered at once but takes longer than the hard end's wait to
// finish (a save, an import from the tray) is left to end by itself with code 0.
TEST_F(SingleInstanceProcesses, AnOlderThatAnsweredIsNotKilledWhileItFinishes) {
    QProcess *const older = Start(runtime, {QStringLiteral("--linger"), QStringLiteral("8000")});
    ASSERT_TRUE(StandsAsRunning(*older));
    QProcess *const newer = Start();
    ASSERT_TRUE(WaitForPrinted(*older, "lingering\n"));
    EXPECT_TRUE(StandsAsRunning(*newer));
    EXPECT_TRUE(EndedWithCodeZero(*older)) << "ended by signal " << older->exitCode();
    ExpectStillRunning(*newer);
}

// An older instance that never answers (stopped) holds the channel. Newer starts do not
// wait on it: the newest ends it, listens, and is the one left; a newer start that was
// waiting for it meanwhile ends itself rather than close the newest.
class StoppedOlderInstance : public SingleInstanceProcesses, public testing::WithParamInterface<int> {};

TEST_P(StoppedOlderInstance, IsEndedAndOnlyTheNewestRuns) {
    QProcess *const stopped = Start();
    ASSERT_TRUE(StandsAsRunning(*stopped));
    ::kill(pid_t(stopped->processId()), SIGSTOP);

    std::vector<QProcess *> started{stopped};
    for (int i = 0; i < GetParam(); ++i) {
        started.push_back(Start());
        ASSERT_TRUE(WaitForStartNumber(*started.back()));
    }
    const auto survivors = Survivors(started);
    ASSERT_EQ(survivors.size(), 1u) << "instances left running";
    EXPECT_EQ(survivors.front(), started.back()) << "the newest start did not go on";
    EXPECT_TRUE(StandsAsRunning(*started.back()));
    ExpectStillRunning(*started.back());
    // The ones between ended themselves; the stopped one was ended by a signal.
    for (size_t i = 1; i + 1 < started.size(); ++i)
        EXPECT_TRUE(EndedWithCodeZero(*started[i]));

    // The newest holds the channel: a later start closes it as usual.
    ExpectReplacedByANewer(*started.back());
}

INSTANTIATE_TEST_SUITE_P(NewerStarts, StoppedOlderInstance, testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "One" : "Two"; });

TEST_F(SingleInstanceProcesses, SessionsWithTheirOwnRuntimeFolderDoNotMeet) {
    QTemporaryDir otherSession;
    QProcess *const here = Start();
    ASSERT_TRUE(StandsAsRunning(*here));
    QProcess *const there = Start(otherSession);
    ASSERT_TRUE(StandsAsRunning(*there));
    ExpectStillRunning(*here);
}

} // namespace
