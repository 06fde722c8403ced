#pragma once

#include "desktop/status_notifier/status_notifier_item.h"
#include "desktop/tray.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <vector>

// The notification area: an X tray through Qt's XEmbed icon (it docks when a tray appears
// later), a D-Bus tray through the program's own StatusNotifierItem, on X beside the X icon and
// kept back while an X tray holds that one. Icons are keyed by (window, identifier).
class SystemTray final : public QObject {
  public:
    static SystemTray &Instance();

    // Shows an icon; an add under a key already shown does nothing.
    void Add(const TNotifyIconData &data);
    // Removes the icon; nothing when there is none under the key. An add under the same key
    // in the same turn of the event loop (a replaced icon) finds the program's own D-Bus item
    // still there and changes it in place, so that the tray keeps one item.
    void Delete(const TNotifyIconData &data);
    void Modify(const TNotifyIconData &data); // the tooltip only

    // The menu a D-Bus tray shows itself for the window's icons (it reads the menu's items, their
    // order and check marks, and chooses them, over D-Bus); an X tray leaves the menu to the program.
    void SetMenu(QWidget *window, QMenu *menu);

    // The icon shown under the key, or nullptr.
    QSystemTrayIcon *Find(const QWidget *window, quint32 id) const;

    // The mouse message a tray activation stands for, if any.
    static std::optional<qintptr> MouseMessageFor(QSystemTrayIcon::ActivationReason reason);

  private:
    using QObject::QObject;

    struct Entry {
        QPointer<QWidget> window;
        quint32 id;
        std::unique_ptr<QSystemTrayIcon> icon; // none where Qt's icon would reach no tray
        std::unique_ptr<StatusNotifierItem> ownItem; // for a D-Bus tray Qt's icon does not reach
    };
    void WindowGone(QObject *gone);
    std::unique_ptr<QSystemTrayIcon> QtIcon(const TNotifyIconData &data);
    std::unique_ptr<StatusNotifierItem> OwnItem(const TNotifyIconData &data);
    std::vector<Entry>::iterator FindEntry(const QWidget *window, quint32 id);
    QMenu *MenuOf(const QWidget *window) const;
    void Deliver(QWidget *window, quint32 id, quint32 message, QSystemTrayIcon::ActivationReason reason);

    std::vector<Entry> entries_;
    std::vector<Entry> removed_; // own items of icons just removed, until the loop turns
    std::vector<std::pair<QPointer<QWidget>, QPointer<QMenu>>> menus_;
};
