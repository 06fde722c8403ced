/*
 * Checks DayChangeWatch, which reads the time from a clock function, reports each change of date
 * through a callback and schedules its own next look. MsecsToNextCheck is tested as a pure
 * function of the time of day. The Watched fixture drives Start and Check by hand with a clock it
 * sets, and the last test lets the watch's own timer fire.
 */
#include "alerts/day_change_watch.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDate kMonday(2026, 12, 14);

QDateTime At(QDate day, QTime time) {
    return QDateTime(day, time);
}

struct NextCheckCase {
    QTime now;
    int expectedMs;
};

class NextCheck : public ::testing::TestWithParam<NextCheckCase> {};

// At least once a minute, and just after midnight.
TEST_P(NextCheck, IsAMinuteOrMidnightWhicheverComesFirst) {
    EXPECT_EQ(DayChangeWatch::MsecsToNextCheck(At(kMonday, GetParam().now)), GetParam().expectedMs);
}

// The cases fit the smaller of a minute and the time to midnight plus 50 ms. At 23:59:01, 59 s
// remain, giving 59050. At 23:59:00 the sum is 60050, so 60000 wins.
INSTANTIATE_TEST_SUITE_P(
    TimesOfDay, NextCheck,
    ::testing::Values(NextCheckCase{QTime(0, 0), 60000}, NextCheckCase{QTime(12, 0), 60000},
                      NextCheckCase{QTime(23, 58, 59), 60000}, NextCheckCase{QTime(23, 59, 0), 60000},
                      NextCheckCase{QTime(23, 59, 1), 59050}, NextCheckCase{QTime(23, 59, 50), 10050},
                      NextCheckCase{QTime(23, 59, 59, 999), 51}));

// A clock the test sets.
class Watched : public ::testing::Test {
  protected:
    QDateTime now = At(kMonday, QTime(10, 0));
    int changes = 0;
    // The third argument is the clock the watch reads, so assigning to now moves time for it.
    DayChangeWatch watch{[this] { ++changes; }, nullptr, [this] { return now; }};
};

TEST_F(Watched, TellsOfEachChangeOfDateOnceWhicheverWayTheClockWent) {
    watch.Start();
    ASSERT_EQ(watch.Day(), kMonday);
    now = At(kMonday, QTime(23, 59, 59));
    watch.Check();
    EXPECT_EQ(changes, 0);

    now = At(kMonday.addDays(1), QTime(0, 0, 1)); // midnight
    watch.Check();
    watch.Check();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watch.Day(), kMonday.addDays(1));

    now = At(kMonday.addDays(3), QTime(8, 0)); // a wake from a long suspend
    watch.Check();
    EXPECT_EQ(changes, 2);

    now = At(kMonday.addDays(2), QTime(8, 0)); // the clock set back
    watch.Check();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(watch.Day(), kMonday.addDays(2));
}

TEST_F(Watched, LooksAgainOfItsOwnAccordJustAfterMidnight) {
    now = At(kMonday, QTime(23, 59, 59, 900));
    watch.Start();
    now = At(kMonday.addDays(1), QTime(0, 0));
    // Its next look is due in 150 ms, not in a minute.
    EXPECT_TRUE(QTest::qWaitFor([this] { return changes == 1; }, 5000));
}

} // namespace
