/*
 * Routes the program's notification-area and task-bar calls through a replaceable current shell,
 * which is the real desktop unless SetDesktopShell has installed another.
 */
#include "desktop/desktop_shell.h"

#include "desktop/system_tray.h"
#include "desktop/taskbar_state.h"
#include "desktop/tray_host.h"

namespace {

class RealDesktopShell final : public DesktopShell {
  public:
    void NotifyIcon(unsigned op, const TNotifyIconData &data) override {
        // The real shell hands each icon operation to the SystemTray singleton; any other
        // operation code is ignored.
        if (op == NIM_ADD)
            SystemTray::Instance().Add(data);
        else if (op == NIM_DELETE)
            SystemTray::Instance().Delete(data);
        else if (op == NIM_MODIFY)
            SystemTray::Instance().Modify(data);
    }
    // Without a notification area the icon cannot be the way back to the window: the
    // task-bar button stays.
    void SetTaskbarState(QWidget *window) override { SetSkipTaskbarStates(window, TrayHostPresent()); }
};

RealDesktopShell realShell;
DesktopShell *currentShell = &realShell;

} // namespace

bool DesktopShell::TrayHostPresent() {
    return LookForTrayHost();
}

DesktopShell &CurrentDesktopShell() {
    return *currentShell;
}

DesktopShell *SetDesktopShell(DesktopShell *shell) {
    DesktopShell *previous = currentShell;
    // Null restores the real shell, so a recorder can put back whatever it replaced.
    currentShell = shell ? shell : &realShell;
    return previous;
}

void Shell_NotifyIcon(unsigned op, TNotifyIconData &data) {
    CurrentDesktopShell().NotifyIcon(op, data);
}

void ApplyTaskbarState(QWidget *window) {
    CurrentDesktopShell().SetTaskbarState(window);
}
