#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Whether a notification area runs on the desktop. Only X11 lets a program look; elsewhere
// one is taken to be there, as the program always assumed.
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
