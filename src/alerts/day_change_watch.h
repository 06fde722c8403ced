#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// Tells when the local date changes while the program runs: at midnight, after a wake from
// suspend or after the clock was set. One long timer would miss the day across a suspend
// (a sleeping machine's timers stand still) or a clock change, so the date is looked at
// again at least once a minute, and at midnight.
class DayChangeWatch : public QObject {
  public:
    using Clock = std::function<QDateTime()>;

    explicit DayChangeWatch(std::function<void()> dayChanged, QObject *parent = nullptr,
                            Clock clock = &QDateTime::currentDateTime);

    // Takes today as the day being watched and starts looking.
    void Start();
    // Looks at the date now; tells of a change once, then watches the new day.
    void Check();

    QDate Day() const { return day_; }
    // The wait before the next look: a minute, or less when midnight comes sooner.
    static int MsecsToNextCheck(const QDateTime &now);

  private:
    void Arm();

    std::function<void()> dayChanged_;
    Clock clock_;
    QTimer timer_;
    QDate day_;
};
