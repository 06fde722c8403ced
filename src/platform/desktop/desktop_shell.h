#pragma once

#include "desktop/tray.h"

class QWidget;

// The desktop services the program calls: the notification area and the
// window's task-bar state. Every call goes through the current shell, so a
// test can put a recorder in place of the real one.
class DesktopShell {
  public:
    virtual ~DesktopShell() = default;
    virtual void NotifyIcon(unsigned op, const TNotifyIconData &data) = 0;
    virtual void SetTaskbarState(QWidget *window) = 0;
    // Whether a notification area runs, to hold the program's icon.
    virtual bool TrayHostPresent();
};

DesktopShell &CurrentDesktopShell();

// Makes `shell` the current one (nullptr: the real desktop); returns the previous one.
DesktopShell *SetDesktopShell(DesktopShell *shell);
