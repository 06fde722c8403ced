#include "db/server_notices.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <libpq-fe.h>

namespace db_detail {

ServerNotices::ServerNotices() = default;
ServerNotices::~ServerNotices() = default;

void ServerNotices::Add(const QString &channel, std::function<void()> changed) {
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
    // A connection gone quiet for good says nothing here: the next statement reconnects.
    if (!PQconsumeInput(conn_)) {
        Stop();
        return;
    }
    Collect();
}

void ServerNotices::Collect() {
    const int ownBackend = PQbackendPID(conn_);
    bool any = false;
    while (PGnotify *notice = PQnotifies(conn_)) {
        const QString channel = QString::fromUtf8(notice->relname);
        if (notice->be_pid != ownBackend && listeners_.contains(channel)) {
            any = any || pending_.isEmpty();
            pending_.insert(channel);
        }
        PQfreemem(notice);
    }
    if (any)
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ServerNotices::Deliver() {
    const QSet<QString> channels = std::exchange(pending_, {});
    for (const QString &channel : channels) {
        // Copied: a listener may add another while it runs.
        const std::vector<std::function<void()>> listeners = listeners_.value(channel);
        for (const auto &changed : listeners)
            changed();
    }
}

} // namespace db_detail
