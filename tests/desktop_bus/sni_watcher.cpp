// A StatusNotifierWatcher of the tests' own, standing for a desktop's D-Bus tray on a private
// session bus: it takes the watcher's name, keeps the items that register, and with "--host"
// counts a tray host as registered from the start; without it a host counts while one that
// registered (RegisterStatusNotifierHost) is on the bus. It prints "ready" once it holds the
// name, "item <service><path>" for each item that registers and "gone <service><path>" for each
// whose name leaves the bus, "host <service>" and "host gone <service>" for hosts, and
// "connection <name>" for each connection that comes to the bus after it.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject {
  public:
    bool host = false;
    QStringList items;
    QStringList hosts;
    QDBusServiceWatcher *names = nullptr; // the items' services, to see them go
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

  public:
    explicit WatcherAdaptor(Watcher *watcher) : QDBusAbstractAdaptor(watcher), watcher_(watcher) {
        connect(watcher->names, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &service) {
            watcher_->names->removeWatchedService(service);
            if (watcher_->hosts.removeAll(service) > 0) {
                std::printf("host gone %s\n", qPrintable(service));
                std::fflush(stdout);
                if (!HostRegistered()) emit StatusNotifierHostUnregistered();
            }
            const QStringList items = watcher_->items;
            for (const QString &item : items) {
                if (!item.startsWith(service + QLatin1Char('/'))) continue;
                watcher_->items.removeAll(item);
                std::printf("gone %s\n", qPrintable(item));
                std::fflush(stdout);
                emit StatusNotifierItemUnregistered(item);
            }
        });
    }
    QStringList Items() const { return watcher_->items; }
    bool HostRegistered() const { return watcher_->host || !watcher_->hosts.isEmpty(); }
    int ProtocolVersion() const { return 0; }

  public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message) {
        // An item names its object path alone, or its service; the sender is the service.
        const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
                                 ? message.service() + serviceOrPath
                                 : serviceOrPath + QStringLiteral("/StatusNotifierItem");
        watcher_->items << item;
        watcher_->names->addWatchedService(item.section(QLatin1Char('/'), 0, 0));
        std::printf("item %s\n", qPrintable(item));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString &service, const QDBusMessage &message) {
        // A host names its service, or is known by its sender.
        const QString host = service.isEmpty() || service.startsWith(QLatin1Char('/')) ? message.service() : service;
        watcher_->hosts << host;
        watcher_->names->addWatchedService(host);
        std::printf("host %s\n", qPrintable(host));
        std::fflush(stdout);
        emit StatusNotifierHostRegistered();
    }

  signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

  private:
    Watcher *watcher_;
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Watcher watcher;
    watcher.host = app.arguments().contains(QStringLiteral("--host"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    watcher.names = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, &watcher);
    new WatcherAdaptor(&watcher);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "sni_watcher: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // A connection's unique name, owned for the first time.
    struct Connections : QObject {
        void Owner(const QString &name, const QString &oldOwner, const QString &) {
            if (!name.startsWith(QLatin1Char(':')) || !oldOwner.isEmpty()) return;
            std::printf("connection %s\n", qPrintable(name));
            std::fflush(stdout);
        }
    } connections;
    QObject::connect(bus.interface(), &QDBusConnectionInterface::serviceOwnerChanged, &connections,
                     &Connections::Owner);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "sni_watcher.moc"
