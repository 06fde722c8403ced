#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Refreshes what the officer sees at a moment when that disturbs nothing. A request runs the
// refresh at once when the officer is idle; otherwise it waits, and is tried again after the
// officer's next key or click has been handled (a save or a view switch ends with one) and
// once a minute, until the officer is found idle. Requests made while one waits run once.
class IdleRefresh : public QObject {
  public:
    IdleRefresh(std::function<bool()> officerIdle, std::function<void()> refresh, QObject *parent = nullptr);
    ~IdleRefresh() override;

    void Request();
    bool Pending() const { return pending_; }
    // How many times the refresh has run: what a test counts.
    int Runs() const { return runs_; }
    // Runs the waiting refresh if the officer is idle now.
    void TryNow();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Wait(bool waiting);

    std::function<bool()> officerIdle_;
    std::function<void()> refresh_;
    bool pending_ = false;
    bool running_ = false;
    int runs_ = 0;
    QTimer minute_;
    QTimer afterInput_;
};
