#pragma once

#include "private_session.h"

#include <QString>
#include <QStringList>

#include <optional>

// A tray host reading menus through libdbusmenu-glib, as desktop panels do (dbusmenu_host.c),
// on the session bus this process leads to. It registers with the watcher and takes the first
// item listed; ending it takes the host off the bus while the watcher stays.
class MenuHost {
  public:
    // Started and registered as a host; Ready() once it holds an item's menu.
    MenuHost();
    bool Registered() const { return registered_; }
    // Waits for the item; "<service><path>", empty when none came.
    QString WaitForItem(int timeoutMs);
    // Sends a command and returns the answer's text after its first word, or nullopt.
    std::optional<QString> Ask(const QString &command, int timeoutMs = 20000);
    // Items "<id>:<label>:<toggle-state>" of a submenu, after the host opened it.
    QStringList Open(const QString &label);
    // The toggle state of an item ("label" or "menu/label"), -1 when it is not there.
    int State(const QString &path);
    void Leave(); // ends the host: it leaves the bus
    QString Errors(); // what the library complained of on standard error

  private:
    std::optional<QString> ReadLine(const QByteArray &prefix, int timeoutMs);
    ProcessPointer process_;
    QByteArray printed_;
    bool registered_ = false;
};
