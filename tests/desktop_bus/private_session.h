#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Ends the process it owns when it goes.
struct StopProcess {
    void operator()(QProcess *process) const;
};
using ProcessPointer = std::unique_ptr<QProcess, StopProcess>;

// A session bus of the test's own (dbus-daemon) and, when asked, a Wayland compositor with
// no screen (weston's headless backend), both ended with the session. The environment
// variables that lead a program to them are set in this process.
class PrivateSession {
  public:
    PrivateSession();
    ~PrivateSession();
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    static bool WaylandAvailable(); // weston and Qt's Wayland platform are installed
    bool StartBus();
    bool StartWayland();
    const QString &Error() const { return error_; }

    // A StatusNotifierWatcher on the bus, with or without a tray host; null when it did not come up.
    ProcessPointer StartWatcher(bool host);

  private:
    QTemporaryDir runtime_;
    QProcess bus_, compositor_;
    QString error_;
};
