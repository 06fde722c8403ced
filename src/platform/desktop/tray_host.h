#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Whether a notification area shows the program: an X tray (under X, as Qt finds it), or a D-Bus
// tray whose host shows the program's item (on every platform); with no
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
