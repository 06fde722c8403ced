#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Whether a notification area runs on the desktop: on X11 as Qt finds it, or a D-Bus tray for
// the program's own item; elsewhere (Wayland) a D-Bus tray on the session bus; with no
// desktop at all (offscreen) one is taken to be there.
bool LookForTrayHost();

// Follows the notification area's coming and going. Qt tells of no such change, so the
// desktop (through the shell seam) is asked every two seconds.
class TrayHostWatch : public QObject {
  public:
    explicit TrayHostWatch(std::function<void(bool present)> changed, QObject *parent = nullptr);

    bool Present() const { return present_; }
    // Asks now; tells of a change.
    void Poll();

  private:
    std::function<void(bool)> changed_;
    bool present_;
    QTimer timer_;
};
