#include "desktop_test.h"

// Instances of the program on one desktop: whichever starts last runs on, and
// every other ends as by "退出".
class OneInstance : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartTray();
        WriteRows({});
    }

    // Runs: its window is there and its icon docked.
    void ExpectRunning(RuvoInstance &instance) {
        EXPECT_TRUE(instance.WaitForWindow()) << instance.Output().toStdString();
        EXPECT_TRUE(instance.WaitForTrayIcon()) << instance.Output().toStdString();
        EXPECT_TRUE(instance.Running());
    }
};

TEST_F(OneInstance, ANewerStartClosesTheOlderWhichEndsWithCodeZeroAndNoIcon) {
    const auto older = Start();
    ASSERT_TRUE(older->WaitForTrayIcon()) << older->Output().toStdString();

    const auto newer = Start();
    EXPECT_EQ(older->WaitForExit(), 0) << older->Output().toStdString();
    ExpectRunning(*newer);
    EXPECT_FALSE(session->DockedIconOf(older->Pid()));
    EXPECT_TRUE(WaitUntil([&] { return session->DockedIcons().size() == 1; }));
}

TEST_F(OneInstance, AKilledInstanceDoesNotBlockTheNextStart) {
    const auto first = Start();
    ASSERT_TRUE(first->WaitForTrayIcon());
    first->KillHard();

    const auto next = Start();
    ExpectRunning(*next);

    // And the one that started after the crash is itself closed by a later start.
    const auto later = Start();
    EXPECT_EQ(next->WaitForExit(), 0);
    ExpectRunning(*later);
}

TEST_F(OneInstance, TwoStartsAtTheSameMomentLeaveOne) {
    const auto a = Start();
    const auto b = Start();
    ASSERT_TRUE(WaitUntil([&] { return !a->Running() || !b->Running(); }, 20000))
        << "both instances kept running";
    RuvoInstance &ended = a->Running() ? *b : *a;
    RuvoInstance &running = a->Running() ? *a : *b;
    EXPECT_EQ(ended.WaitForExit(), 0);
    ExpectRunning(running);
    EXPECT_TRUE(WaitUntil([&] { return session->DockedIcons().size() == 1; }));
}
