/*
 * Checks IdleRefresh, which runs its work at once when the idle test holds and otherwise keeps it
 * pending until a later input event finishes while idle. Repeated requests collapse into one run.
 * An application-modal window holds the run back, TryNow retries a pending run, and an exception
 * from the work is shown in a message box.
 */
#include "ui/idle_refresh.h"

#include "support/message_box_recorder.h"
#include "sysutils/exceptions.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An officer who is busy until told otherwise, and a refresh that counts its runs.
class Refresh : public ::testing::Test {
  protected:
    // The key clicks below need a shown, exposed widget to land on.
    void SetUp() override {
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    }

    bool idle = true;
    int runs = 0;
    QLineEdit field;
    // The first function is the idle test, the second the work.
    IdleRefresh refresh{[this] { return idle; }, [this] { ++runs; }};
};

TEST_F(Refresh, RunsAtOnceWhenTheOfficerIsIdle) {
    refresh.Request();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(refresh.Pending());
}

TEST_F(Refresh, WaitsForTheOfficerAndRunsOnceAfterTheInputThatFinishes) {
    idle = false;
    refresh.Request();
    refresh.Request();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(refresh.Pending());

    QTest::keyClick(&field, Qt::Key_A); // still busy
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);

    idle = true; // the key being handled finishes the work
    QTest::keyClick(&field, Qt::Key_Return);
    // The run is not made inside the key's handling, so it shows up only after the following
    // processEvents.
    EXPECT_EQ(runs, 0) << "ran inside the key's own handling";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(refresh.Pending());

    QTest::keyClick(&field, Qt::Key_B);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "a finished refresh runs again only when asked";
}

TEST_F(Refresh, NeverRunsWhileAMessageBoxIsOpen) {
    QWidget box;
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    refresh.Request();
    EXPECT_EQ(runs, 0);
    box.close();
    refresh.TryNow(); // the minute's look
    EXPECT_EQ(runs, 1);
}

TEST_F(Refresh, ARefreshThatFailsIsShownAndNotRepeated) {
    MessageBoxRecorder boxes;
    IdleRefresh failing{[] { return true; },
                        [&] {
                            ++runs;
                            throw EDatabaseError(QStringLiteral("disk I/O error"));
                        }};
    failing.Request();
    // The failed run is not left pending: TryNow finds nothing to run, so runs stays at 1 and only
    // one box is recorded.
    failing.TryNow();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("disk I/O error")));
}

} // namespace
