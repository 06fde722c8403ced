#include "desktop/status_notifier/status_notifier_host.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include <optional>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// Asked every two seconds from the event loop: a watcher that does not answer at once counts
// as no tray rather than holding the program.
constexpr int kAnswerMs = 500;
// How long after an offer the watcher is given to list the item.
constexpr int kTakingMs = 1500;
constexpr int kLookAgainMs = 50;

QElapsedTimer lastOffer;

struct WatcherState {
    bool host = false;
    QStringList items;
};

std::optional<WatcherState> ReadWatcher(QDBusConnection &bus) {
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kWatcher)) return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("GetAll"));
    get << kWatcher;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    WatcherState state;
    state.host = properties.value(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
    const QVariant items = properties.value(QStringLiteral("RegisteredStatusNotifierItems"));
    state.items = items.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(items) : items.toStringList();
    return state;
}

// An entry names an item by its service, with or without its object path; the service is a
// name of the program's when the program owns it (Qt's item registers its connection's own).
bool IsProgramItem(const QString &entry, QDBusConnection &bus) {
    const QString service = entry.section(QLatin1Char('/'), 0, 0);
    if (service == bus.baseService()) return true;
    const QDBusReply<uint> owner = bus.interface()->servicePid(service);
    return owner.isValid() && qint64(owner.value()) == QCoreApplication::applicationPid();
}

} // namespace

void ProgramItemOffered() {
    lastOffer.start();
}

bool ProgramItemShownByHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    for (;;) {
        const auto state = ReadWatcher(bus);
        if (!state || !state->host) return false;
        for (const QString &entry : state->items)
            if (IsProgramItem(entry, bus)) return true;
        if (!lastOffer.isValid() || lastOffer.elapsed() > kTakingMs) return false;
        QThread::msleep(kLookAgainMs);
    }
}
