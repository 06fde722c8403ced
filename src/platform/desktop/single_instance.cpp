#include "desktop/single_instance.h"

#include "desktop/peer_process.h"
#include "desktop/start_order.h"
#include "sysutils/moments.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

// "close <start number of the asker>"
constexpr QByteArrayView closeRequest = "close ";
// How often a start tries again to listen while the channel is still held.
constexpr int retryMs = 100;
// An older instance frees the channel as soon as it reads the request; one that has not
// within this time is stuck (stopped, or its loop does not run) and is told to end.
constexpr int answerMs = 1000;
// An older instance that never answered and is still alive this long after the request is
// ended hard. One that answered is ending by itself, whatever it still saves.
constexpr int hardEndMs = 5000;

QString RuntimeDirectory() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// An older instance that was asked to close: the connection stays open until its process ends.
struct AskedInstance {
    std::unique_ptr<QLocalSocket> socket;
    std::unique_ptr<PeerProcess> process; // null for a process that may not be signalled
    QElapsedTimer since;
    bool toldToEnd = false;
    bool endedHard = false;
};

// Holds the channel for the life of the process.
class InstanceChannel final : public QObject {
  public:
    InstanceChannel(const QString &key, std::function<void()> closeRequested, std::function<void()> listening)
        : QObject(QCoreApplication::instance()), name_(SingleInstanceServerName(key)),
          order_(RuntimeDirectory(), key), closeRequested_(std::move(closeRequested)),
          listening_(std::move(listening)) {
        server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::TakeConnections);
        retry_.setInterval(retryMs);
        connect(&retry_, &QTimer::timeout, this, &InstanceChannel::Claim);
        number_ = order_.Take();
    }

    quint64 Number() const { return number_; }

    // One step of the claim; the timer repeats it from the event loop until this instance
    // listens and every older instance it asked has ended.
    void Claim() {
        if (yielded_) return;
        if (order_.Latest() > number_) return Yield(); // a newer start goes on
        if (!server_.isListening() && server_.listen(name_)) {
            if (listening_) listening_();
        }
        if (!server_.isListening() && !older_) AskOlder();
        if (older_) WatchOlder();
        if (server_.isListening() && !older_)
            retry_.stop();
        else if (!retry_.isActive())
            retry_.start();
    }

  private:
    // Connects to whoever holds the channel and asks it to close.
    void AskOlder() {
        auto socket = std::make_unique<QLocalSocket>();
        socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket->connectToServer(name_);
        if (socket->state() != QLocalSocket::ConnectedState) return; // freed meanwhile: listen next time
        const int descriptor = int(socket->socketDescriptor());
        // Abstract sockets carry no permissions: another user's is neither asked nor signalled.
        if (!PeerIsSameUser(descriptor)) return;
        older_ = std::make_unique<AskedInstance>();
        older_->process = PeerProcess::OfSameProgram(descriptor);
        socket->write(closeRequest.data(), closeRequest.size());
        socket->write(QByteArray::number(number_) + '\n');
        socket->flush();
        older_->socket = std::move(socket);
        older_->since.start();
    }

    void WatchOlder() {
        AskedInstance &older = *older_;
        if (older.socket->state() == QLocalSocket::UnconnectedState) {
            older_.reset(); // its process ended
            return;
        }
        // Checked again after connecting: the holder took its number before it listened, so a
        // newer holder shows here, and a newer instance is never signalled.
        if (!older.process || order_.Latest() > number_) return;
        const qint64 waited = older.since.elapsed();
        if (!older.toldToEnd && !server_.isListening() && waited >= answerMs) {
            older.toldToEnd = true;
            older.process->Signal(SIGTERM);
            older.process->Signal(SIGCONT); // a stopped instance would not see the request
        } else if (older.toldToEnd && !older.endedHard && waited >= hardEndMs) {
            older.endedHard = true;
            older.process->Signal(SIGKILL);
        }
    }

    void TakeConnections() {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!PeerIsSameUser(int(socket->socketDescriptor()))) {
                socket->abort();
                continue;
            }
            // In the order the starts connected, each by its process.
            LogMoment(QByteArray("heard from start " +
                                 QByteArray::number(qint64(PeerPid(int(socket->socketDescriptor())))))
                          .constData());
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    if (!line.startsWith(closeRequest)) continue;
                    // An older asker is not obeyed: it finds the newer number and ends itself.
                    if (line.mid(closeRequest.size()).toULongLong() >= number_) Yield();
                }
            });
        }
    }

    // Frees the channel at once, so that the newer instance can listen, and ends this one.
    // The connections stay open until the process ends: the newer instance watches them.
    void Yield() {
        if (yielded_) return;
        yielded_ = true;
        retry_.stop();
        server_.close();
        older_.reset();
        if (closeRequested_) closeRequested_();
    }

    QString name_;
    StartOrder order_;
    quint64 number_ = 0;
    std::function<void()> closeRequested_;
    std::function<void()> listening_;
    QLocalServer server_;
    QTimer retry_;
    std::unique_ptr<AskedInstance> older_;
    bool yielded_ = false;
};

} // namespace

QString SingleInstanceServerName(const QString &key, const QString &runtimeDirectory) {
    const QString runtime = runtimeDirectory.isEmpty() ? RuntimeDirectory() : runtimeDirectory;
    const QByteArray session =
        QCryptographicHash::hash(runtime.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1-%2-%3").arg(key).arg(getuid()).arg(QString::fromLatin1(session));
}

quint64 ClaimSingleInstance(const QString &key, std::function<void()> closeRequested,
                            std::function<void()> listening) {
    auto *channel = new InstanceChannel(key, std::move(closeRequested), std::move(listening));
    channel->Claim();
    return channel->Number();
}
