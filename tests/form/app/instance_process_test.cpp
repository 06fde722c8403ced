// One instance, even when an older one is stuck: the built program as real processes of
// one desktop session. After each case exactly one runs, and it is the newest.
#include "real_program.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

class OneInstance : public ::testing::Test {
  protected:
    RealProgram &Start() { return *started.emplace_back(std::make_unique<RealProgram>(install)); }

    void WriteNotARegister() {
        QDir().mkpath(install.ExpectedFolder());
        QFile file(install.RegisterPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an office memo, not a register\n");
    }

    // The last started runs and holds the channel; every other has ended.
    void ExpectOnlyTheNewestRuns() {
        RealProgram &newest = *started.back();
        for (size_t i = 0; i + 1 < started.size(); ++i) {
            started[i]->Process().waitForFinished(20000);
            EXPECT_FALSE(started[i]->Running()) << "instance " << i << " still runs";
        }
        EXPECT_TRUE(newest.Running());
        EXPECT_TRUE(install.WaitForChannelHeld()) << "the newest does not listen";
        EXPECT_TRUE(newest.Running());
    }

    // The newest holds the channel: the next start ends it with code 0 and runs alone.
    void ExpectTheNextStartReplacesTheNewest() {
        RealProgram &newest = *started.back();
        Start();
        EXPECT_TRUE(newest.EndsWithCodeZero());
        ExpectOnlyTheNewestRuns();
    }

    ProgramInstall install;
    std::vector<std::unique_ptr<RealProgram>> started;
};

// Each start stops in its start-up error box; the newer start ends the older, box and all.
TEST_F(OneInstance, AnOlderHeldInItsStartUpErrorBoxEndsWithCodeZero) {
    ASSERT_NO_FATAL_FAILURE(WriteNotARegister());
    Start();
    ASSERT_TRUE(install.WaitForChannelHeld());
    ExpectTheNextStartReplacesTheNewest();
    // And the one in its box now is ended by the next start in turn.
    ExpectTheNextStartReplacesTheNewest();
}

// A stopped older instance never answers: it is ended, and the newer listens in its place.
TEST_F(OneInstance, AStoppedOlderIsEndedAndTheNewerListens) {
    RealProgram &older = Start();
    ASSERT_TRUE(older.WaitForRegister());
    ASSERT_TRUE(install.WaitForChannelHeld());
    ::kill(pid_t(older.Process().processId()), SIGSTOP);

    Start();
    ExpectOnlyTheNewestRuns();
    ExpectTheNextStartReplacesTheNewest();
}

TEST_F(OneInstance, ThreeStartsAtOnceLeaveOneThatListens) {
    for (int i = 0; i < 3; ++i)
        Start();
    std::vector<RealProgram *> running;
    for (int round = 0; round < 400; ++round) {
        running.clear();
        for (auto &program : started) {
            program->Process().waitForFinished(50);
            if (program->Running()) running.push_back(program.get());
        }
        if (running.size() <= 1) break;
    }
    ASSERT_EQ(running.size(), 1u) << "instances left running";
    for (auto &program : started) {
        if (program.get() != running.front()) {
            EXPECT_TRUE(program->EndsWithCodeZero());
        }
    }
    EXPECT_TRUE(install.WaitForChannelHeld());
    EXPECT_TRUE(running.front()->Running());
}

} // namespace
