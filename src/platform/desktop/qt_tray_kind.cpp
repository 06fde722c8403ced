#include "desktop/qt_tray_kind.h"

#include <QMenu>
#include <QSystemTrayIcon>

bool QtTrayIconsAreDBusItems() {
    // Only Qt's D-Bus icon gives the menu it takes a platform menu (it serves it on the bus).
    static const bool dbus = [] {
        QSystemTrayIcon probe;
        QMenu menu;
        probe.setContextMenu(&menu);
        return menu.platformMenu() != nullptr;
    }();
    return dbus;
}
