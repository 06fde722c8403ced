#pragma once

#include "private_session.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A native Wayland desktop with a tiling compositor and a panel, as officers run it: sway on
// its headless backend, a session bus, and waybar with its tray (waybar brings its own
// StatusNotifierWatcher and host). sway will not run as root: when the tests run as root
// everything runs as an unprivileged user made for the tests, in folders handed to it.
class SwaySession {
  public:
    static bool Available(); // sway, swaymsg, waybar and grim are installed
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession &) = delete;
    SwaySession &operator=(const SwaySession &) = delete;

    bool Start(); // the user, the bus and sway
    bool StartWaybar();
    void StopWaybar();
    const QString &Error() const { return error_; }

    // A folder of the session's user, for a program and its register.
    QString Folder() const { return folder_.path(); }
    void HandOver(const QString &path) const; // makes the path the session user's
    // Starts a program as the session's user on the session, with `environment` added.
    ProcessPointer Launch(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment = {}) const;
    // Runs a tool as the session's user; its standard output.
    QString Run(const QString &program, const QStringList &arguments) const;

    // The window of the application `appId` as sway holds it (its tree node), while it is mapped.
    std::optional<QJsonObject> Window(const QString &appId) const;
    // The D-Bus items the panel's watcher holds.
    QStringList TrayItems() const;
    // Saves the whole output under the artefacts folder; returns the file.
    QString Screenshot(const QString &label) const;

  private:
    QStringList AsUser(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment) const;
    QProcessEnvironment environment_;
    QTemporaryDir runtime_, home_, folder_;
    QString uid_, gid_;
    ProcessPointer bus_, sway_, waybar_;
    QString error_;
};
