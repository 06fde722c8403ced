#pragma once

#include "desktop/tray.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <vector>

// The notification area on QSystemTrayIcon (StatusNotifierItem where a host
// runs, XEmbed otherwise; an XEmbed icon docks when a tray appears later).
// Icons are keyed by (window, identifier).
class SystemTray final : public QObject {
  public:
    static SystemTray &Instance();

    // Shows an icon; an add under a key already shown does nothing.
    void Add(const TNotifyIconData &data);
    // Removes the icon; nothing when there is none under the key.
    void Delete(const TNotifyIconData &data);
    void Modify(const TNotifyIconData &data); // the tooltip only

    // The icon shown under the key, or nullptr.
    QSystemTrayIcon *Find(const QWidget *window, quint32 id) const;

    // The mouse message a tray activation stands for, if any.
    static std::optional<qintptr> MouseMessageFor(QSystemTrayIcon::ActivationReason reason);

  private:
    using QObject::QObject;

    struct Entry {
        QPointer<QWidget> window;
        quint32 id;
        std::unique_ptr<QSystemTrayIcon> icon;
    };
    std::vector<Entry>::iterator FindEntry(const QWidget *window, quint32 id);
    void Deliver(QWidget *window, quint32 id, quint32 message, QSystemTrayIcon::ActivationReason reason);

    std::vector<Entry> entries_;
};
