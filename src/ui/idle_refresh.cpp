#include "ui/idle_refresh.h"

#include "forms/events.h"
#include "sysutils/moments.h"

#include <QApplication>
#include <QEvent>

namespace {
constexpr int kMinuteMs = 60 * 1000;
} // namespace

IdleRefresh::IdleRefresh(std::function<bool()> officerIdle, std::function<void()> refresh, QObject *parent)
    : QObject(parent), officerIdle_(std::move(officerIdle)), refresh_(std::move(refresh)) {
    minute_.setInterval(kMinuteMs);
    connect(&minute_, &QTimer::timeout, this, &IdleRefresh::TryNow);
    // After the input's own handling, saves and switches included, has run to its end.
    afterInput_.setSingleShot(true);
    afterInput_.setInterval(0);
    connect(&afterInput_, &QTimer::timeout, this, &IdleRefresh::TryNow);
}

IdleRefresh::~IdleRefresh() {
    Wait(false);
}

void IdleRefresh::Request() {
    pending_ = true;
    TryNow();
}

void IdleRefresh::TryNow() {
    // A refresh runs its statements; one asked for meanwhile waits for the next chance.
    if (!pending_ || running_) return;
    // A box or a menu runs its own loop inside some handler: the officer is not done there.
    const bool inNestedLoop = QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
                              QApplication::mouseButtons() != Qt::NoButton;
    if (inNestedLoop || (officerIdle_ && !officerIdle_())) {
        Wait(true);
        return;
    }
    pending_ = false;
    Wait(false);
    running_ = true;
    ++runs_;
    RunGuarded(refresh_);
    running_ = false;
}

void IdleRefresh::Wait(bool waiting) {
    if (waiting == minute_.isActive()) return;
    if (waiting) {
        LogMoment("held back"); // heard, and left for the officer's work to end
        minute_.start();
        qApp->installEventFilter(this);
    } else {
        minute_.stop();
        afterInput_.stop();
        if (qApp) qApp->removeEventFilter(this);
    }
}

bool IdleRefresh::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        afterInput_.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
