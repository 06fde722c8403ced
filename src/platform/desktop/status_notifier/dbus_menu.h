#pragma once

#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAction;
class QDBusConnection;

namespace dbus_menu {
class Adaptor;
}

// A menu served over com.canonical.dbusmenu, for a D-Bus tray to show itself: the menu's
// items in their order, with their check marks, chosen through the bus. Follows the menu's
// changes while it is served: an item keeps its identifier as long as it lives, so a host
// holding a submenu open goes on reading the same items; a new check mark or caption is told
// as a change of properties, and only items that come or go as a change of layout.
class DBusMenu final : public QObject {
  public:
    DBusMenu(QMenu *menu, QDBusConnection bus, const QString &path, QObject *parent = nullptr);
    ~DBusMenu() override;

    QMenu *Menu() const { return menu_; }
    // The item's identifier on the bus (0: the menu itself), and back.
    int IdOf(QAction *action);
    QAction *ActionOf(int id) const;
    // The menu the item opens (the menu itself for 0), or nullptr.
    QMenu *MenuOf(int id) const;
    // Whether the identifier stands for an item that is there.
    bool Knows(int id) const { return id == 0 || ActionOf(id); }

    // Bumped each time items come or go.
    uint Revision() const { return revision_; }
    void Follow(QMenu *menu, int id);

    // The host is about to show the item's submenu: the program brings it up to date.
    // True when its items came or went.
    bool Opening(int id);
    void Closed(int id);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Tell();

    QPointer<QMenu> menu_;
    QString path_;
    QString connectionName_;
    dbus_menu::Adaptor *adaptor_ = nullptr;
    QHash<QAction *, int> ids_;
    QHash<int, QAction *> actions_;
    QHash<QMenu *, int> followed_; // each menu served, with the identifier of the item opening it
    int nextId_ = 1;
    uint revision_ = 1;
    // Changes come in bursts (a check mark and its group's other marks): told once.
    QSet<int> relaidOut_;
    QList<QPointer<QAction>> changed_;
    bool tellPending_ = false;
};
