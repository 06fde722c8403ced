#include "desktop/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView closeRequest = "close\n";
// How long a start waits for an older instance to end before going on without it.
constexpr int olderInstanceEndMs = 10000;

QString RuntimeDirectory() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// Abstract sockets carry no permissions: only the same user may ask or answer.
bool PeerIsSameUser(const QLocalSocket &socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

// Holds the channel for the life of the process.
class InstanceChannel final : public QObject {
  public:
    InstanceChannel(const QString &name, std::function<void()> closeRequested)
        : QObject(QCoreApplication::instance()), name_(name), closeRequested_(std::move(closeRequested)) {
        server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::TakeConnections);
    }

    // Closes every older instance and listens. An older instance that does not
    // end in time is left to end on its own; listening follows once it has.
    void Claim() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (server_.listen(name_)) return;
            switch (AskOlderToClose()) {
            case Older::Ended:
                break;
            case Older::NoAnswer: // between closing its server and ending
                QThread::msleep(20);
                break;
            case Older::StillRunning:
            case Older::Foreign:
                return;
            }
        }
    }

  private:
    enum class Older { Ended, NoAnswer, StillRunning, Foreign };

    Older AskOlderToClose() {
        auto socket = std::make_unique<QLocalSocket>();
        socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket->connectToServer(name_);
        if (!socket->waitForConnected(1000)) return Older::NoAnswer;
        if (!PeerIsSameUser(*socket))
            return Older::Foreign; // someone else holds the name: go on without the channel
        socket->write(closeRequest.data(), closeRequest.size());
        socket->waitForBytesWritten(1000);
        // The older instance keeps the connection until its process ends.
        if (socket->state() != QLocalSocket::UnconnectedState &&
            !socket->waitForDisconnected(olderInstanceEndMs)) {
            older_ = socket.release();
            older_->setParent(this);
            connect(older_, &QLocalSocket::disconnected, this, [this] {
                older_->deleteLater();
                Claim();
            });
            return Older::StillRunning;
        }
        return Older::Ended;
    }

    void TakeConnections() {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            if (!PeerIsSameUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    if (socket->readLine() == closeRequest) CloseForNewer();
            });
        }
    }

    // Frees the name at once, so the newer instance can listen, and ends this one.
    void CloseForNewer() {
        server_.close();
        if (closeRequested_) closeRequested_();
    }

    QString name_;
    std::function<void()> closeRequested_;
    QLocalServer server_;
    QLocalSocket *older_ = nullptr;
};

} // namespace

QString SingleInstanceServerName(const QString &key) {
    const QByteArray session =
        QCryptographicHash::hash(RuntimeDirectory().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1-%2-%3").arg(key).arg(getuid()).arg(QString::fromLatin1(session));
}

void ClaimSingleInstance(const QString &key, std::function<void()> closeRequested) {
    QLockFile startLock(QDir(RuntimeDirectory()).filePath(key + QStringLiteral(".start.lock")));
    startLock.lock(); // a lock left by a process that died is taken over
    auto *channel = new InstanceChannel(SingleInstanceServerName(key), std::move(closeRequested));
    channel->Claim();
}
