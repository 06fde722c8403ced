#pragma once

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QDBusConnection;


// A menu served over com.canonical.dbusmenu, for a D-Bus tray to show itself: the menu's
// items in their order, with their check marks, chosen through the bus. Follows the menu's
// changes while it is served.
class DBusMenu final : public QObject {
  public:
    DBusMenu(QMenu *menu, QDBusConnection bus, const QString &path, QObject *parent = nullptr);
    ~DBusMenu() override;

    QMenu *Menu() const { return menu_; }
    // The item's identifier on the bus (0: the menu itself), and back.
    int IdOf(QAction *action);
    QAction *ActionOf(int id) const;

    // Bumped on each change of the menu, for the bus side to tell of.
    uint Revision() const { return revision_; }
    void Follow(QMenu *menu);
    void Changed();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QPointer<QMenu> menu_;
    QString path_;
    QString connectionName_;
    QHash<QAction *, int> ids_;
    int nextId_ = 1;
    uint revision_ = 1;
    bool changePending_ = false;
};
