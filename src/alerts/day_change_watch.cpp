#include "alerts/day_change_watch.h"

namespace {
constexpr qint64 kMinuteMs = 60 * 1000;
// A look a little after midnight finds the new date even when the timer is a touch early;
// one that still finds the old date simply looks again.
constexpr qint64 kPastMidnightMs = 50;
} // namespace

DayChangeWatch::DayChangeWatch(std::function<void()> dayChanged, QObject *parent, Clock clock)
    : QObject(parent), dayChanged_(std::move(dayChanged)), clock_(std::move(clock)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &DayChangeWatch::Check);
}

void DayChangeWatch::Start() {
    day_ = clock_().date();
    Arm();
}

void DayChangeWatch::Check() {
    const QDate today = clock_().date();
    const bool changed = today != day_;
    day_ = today;
    Arm();
    if (changed && dayChanged_) dayChanged_();
}

int DayChangeWatch::MsecsToNextCheck(const QDateTime &now) {
    // The start of tomorrow, where a clock change skips midnight itself.
    const qint64 toMidnight = now.msecsTo(now.date().addDays(1).startOfDay()) + kPastMidnightMs;
    return int(qBound(kPastMidnightMs, toMidnight, kMinuteMs));
}

void DayChangeWatch::Arm() {
    timer_.start(MsecsToNextCheck(clock_()));
}
