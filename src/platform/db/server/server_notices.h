#pragma once

#include "db/engine.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct pg_conn;

namespace db_detail {

// The notices a server connection receives on the channels it listens to, handed to the
// listeners from the event loop. Notices sent by the connection's own backend are dropped:
// this program already knows what it wrote.
class ServerNotices : public QObject {
  public:
    ServerNotices();
    ~ServerNotices() override;

    void Add(const QString &channel, RowsChanged changed);
    const QList<QString> Channels() const { return listeners_.keys(); }
    // Watches the connection's socket (again after a reconnection: it is a new one).
    void Watch(pg_conn *conn);
    void Stop();
    // Takes the notices libpq has read so far; the listeners run later, once for any number.
    void Collect();
    // Every listener is told that everything is to be read again (after a new connection: what
    // was said while there was none is lost).
    void AllChanged();
    // `lost` runs when the connection is found gone while the notices are watched.
    void WhenLost(std::function<void()> lost) { lost_ = std::move(lost); }

  private:
    void Read();
    void Deliver();

    pg_conn *conn_ = nullptr;
    std::function<void()> lost_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QHash<QString, std::vector<RowsChanged>> listeners_;
    // What each channel's notices said since the last delivery.
    struct Pending {
        bool everything = false; // some notice named no rows, or too many were named
        std::vector<qint64> keys;
    };
    QHash<QString, Pending> pending_;
};

} // namespace db_detail
