#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class DBusMenu;
class QDBusServiceWatcher;
class QMenu;

// The program's own StatusNotifierItem, for a D-Bus tray that Qt's icon does not reach (Qt
// picks its kind of icon once, as the program starts). It is on the session bus under a name
// of its own, with its menu over com.canonical.dbusmenu, and offers itself to the
// StatusNotifierWatcher each time one appears. While it is not wanted (an X tray holds the
// program's icon) it keeps off the bus, so that no desktop shows the program twice.
class StatusNotifierItem final : public QObject {
  public:
    enum class Click { Primary, Secondary, Context };

    // `wanted` is asked now and every two seconds: false keeps the item off the bus.
    StatusNotifierItem(const QIcon &icon, const QString &title, QMenu *menu,
                       std::function<void(Click)> clicked, std::function<bool()> wanted = {},
                       QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    const QIcon &Icon() const { return icon_; }
    const QString &Title() const { return title_; }
    // Changed in place, told to the tray with the item's own signals.
    void SetIcon(const QIcon &icon);
    void SetTitle(const QString &title);
    QString MenuPath() const;
    void Clicked(Click click) const;

  private:
    void Reconsider();
    void OfferToWatcher();
    void Tell(const char *signal);

    QIcon icon_;
    QString title_;
    QString service_;
    std::function<void(Click)> clicked_;
    std::function<bool()> wanted_;
    DBusMenu *menu_ = nullptr;
    QDBusServiceWatcher *watcher_ = nullptr;
    bool onBus_ = false;
};
