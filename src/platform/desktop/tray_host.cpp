#include "desktop/tray_host.h"

#include "desktop/desktop_shell.h"
#include "desktop/qt_tray_kind.h"
#include "desktop/status_notifier/status_notifier_host.h"

#include "sysutils/moments.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {
constexpr int kPollMs = 2000;
} // namespace

bool LookForTrayHost() {
    const QString platform = QGuiApplication::platformName();
    // No desktop to look at: the icon stands as the program always assumed.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return true;
    // An X tray is asked of Qt only while Qt's icons are X ones: its D-Bus icon would open a
    // connection of its own at each look.
    if (platform == QLatin1String("xcb") && !QtTrayIconsAreDBusItems() && QSystemTrayIcon::isSystemTrayAvailable())
        return true;
    // A D-Bus tray counts once it shows the program's item, wherever that item comes from.
    return ProgramItemShownByHost();
}

TrayHostWatch::TrayHostWatch(std::function<void(bool)> changed, QObject *parent)
    : QObject(parent), changed_(std::move(changed)), present_(CurrentDesktopShell().TrayHostPresent()) {
    connect(&timer_, &QTimer::timeout, this, &TrayHostWatch::Poll);
    timer_.start(kPollMs);
}

void TrayHostWatch::Poll() {
    const bool present = CurrentDesktopShell().TrayHostPresent();
    LogMoment("tray-looked");
    if (present == present_) return;
    present_ = present;
    if (changed_) changed_(present);
}
