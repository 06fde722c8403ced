#include "db/server/server_notices.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <libpq-fe.h>

namespace db_detail {

ServerNotices::ServerNotices() = default;
ServerNotices::~ServerNotices() = default;

namespace {

// More keys than this at once are as good as unknown: everything is read again anyway.
constexpr size_t kMostKeys = 1000;

// A notice's text: the changed rows' keys separated by commas. Anything else (an empty text,
// "*") names no rows.
std::vector<qint64> KeysOf(const char *payload) {
    std::vector<qint64> keys;
    for (const QByteArray &part : QByteArray(payload).split(',')) {
        bool ok = false;
        const qint64 key = part.trimmed().toLongLong(&ok);
        if (!ok) return {};
        keys.push_back(key);
    }
    return keys;
}

} // namespace

void ServerNotices::Add(const QString &channel, RowsChanged changed) {
    listeners_[channel].push_back(std::move(changed));
    if (conn_ && !notifier_) Watch(conn_);
}

void ServerNotices::Watch(pg_conn *conn) {
    conn_ = conn;
    notifier_.reset();
    // Without an event loop (a command-line run) there is nobody to tell.
    if (listeners_.isEmpty() || !QCoreApplication::instance() || PQsocket(conn) < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(PQsocket(conn), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
}

void ServerNotices::Stop() {
    notifier_.reset();
}

void ServerNotices::Read() {
    if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) {
        Stop();
        if (lost_) lost_();
        return;
    }
    Collect();
}

void ServerNotices::AllChanged() {
    if (listeners_.isEmpty()) return;
    const bool queued = !pending_.isEmpty();
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        Pending &pending = pending_[it.key()];
        pending.everything = true;
        pending.keys.clear();
    }
    if (!queued && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ServerNotices::Collect() {
    const int ownBackend = PQbackendPID(conn_);
    bool any = false;
    while (PGnotify *notice = PQnotifies(conn_)) {
        const QString channel = QString::fromUtf8(notice->relname);
        if (notice->be_pid != ownBackend && listeners_.contains(channel)) {
            any = any || pending_.isEmpty();
            Pending &pending = pending_[channel];
            const std::vector<qint64> named = KeysOf(notice->extra);
            if (named.empty() || pending.keys.size() + named.size() > kMostKeys) pending.everything = true;
            if (pending.everything)
                pending.keys.clear();
            else
                pending.keys.insert(pending.keys.end(), named.begin(), named.end());
        }
        PQfreemem(notice);
    }
    if (any)
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ServerNotices::Deliver() {
    const QHash<QString, Pending> channels = std::exchange(pending_, {});
    for (auto it = channels.begin(); it != channels.end(); ++it) {
        // Copied: a listener may add another while it runs.
        const std::vector<RowsChanged> listeners = listeners_.value(it.key());
        for (const auto &changed : listeners)
            changed(it->keys); // none when everything is to be read again
    }
}

} // namespace db_detail
