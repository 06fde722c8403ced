#include "desktop/tray_host.h"

#include "desktop/desktop_shell.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {
constexpr int kPollMs = 2000;
} // namespace

bool LookForTrayHost() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayHostWatch::TrayHostWatch(std::function<void(bool)> changed, QObject *parent)
    : QObject(parent), changed_(std::move(changed)), present_(CurrentDesktopShell().TrayHostPresent()) {
    connect(&timer_, &QTimer::timeout, this, &TrayHostWatch::Poll);
    timer_.start(kPollMs);
}

void TrayHostWatch::Poll() {
    const bool present = CurrentDesktopShell().TrayHostPresent();
    if (present == present_) return;
    present_ = present;
    if (changed_) changed_(present);
}
