#include "desktop/tray_host.h"

#include "desktop/desktop_shell.h"
#include "desktop/qt_tray_kind.h"
#include "desktop/status_notifier/status_notifier_host.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {
constexpr int kPollMs = 2000;
} // namespace

bool LookForTrayHost() {
    const QString platform = QGuiApplication::platformName();
    // Under X a D-Bus tray that came after Qt chose X icons holds the program's own item.
    if (platform == QLatin1String("xcb"))
        return QSystemTrayIcon::isSystemTrayAvailable() ||
               (!QtTrayIconsAreDBusItems() && StatusNotifierHostPresent());
    // No desktop to look at: the icon stands as the program always assumed.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return true;
    // Wayland and the like have no X tray: Qt's icon is a StatusNotifierItem, seen only where
    // a D-Bus tray runs.
    return StatusNotifierHostPresent();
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
