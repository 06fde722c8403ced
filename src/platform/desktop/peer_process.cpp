/*
 * Identifies the process at the other end of a local socket from its kernel credentials and sends
 * it signals. OfSameProgram requires the same user and the same command name, then opens a pidfd
 * and confirms the connection still stands before handing out a PeerProcess.
 */
#include "desktop/peer_process.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool PeerCredentials(int socketDescriptor, ucred &peer) {
    socklen_t size = sizeof peer;
    // A pid of 0 means the kernel could not name the peer, and counts as failure.
    return getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
}

QByteArray CommandOf(const QString &process) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(process));
    // Called with "self", it reads this process's own command name.
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// The connection hangs up when the listening process has ended.
bool StillConnected(int socketDescriptor) {
    pollfd watched{socketDescriptor, POLLRDHUP, 0};
    // A zero timeout only looks at the current state; a poll error counts as gone.
    return poll(&watched, 1, 0) >= 0 && !(watched.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

// Called through syscall: the C library's declarations of these are not usable from C++ everywhere.
int PidfdOpen(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

void PidfdSendSignal(int pidfd, int signal) {
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

} // namespace

long PeerPid(int socketDescriptor) {
    ucred peer{};
    return PeerCredentials(socketDescriptor, peer) ? long(peer.pid) : 0;
}

bool PeerIsSameUser(int socketDescriptor) {
    ucred peer{};
    return PeerCredentials(socketDescriptor, peer) && peer.uid == getuid();
}

std::unique_ptr<PeerProcess> PeerProcess::OfSameProgram(int socketDescriptor) {
    ucred peer{};
    // A connection to this very process is refused as well.
    if (!PeerCredentials(socketDescriptor, peer) || peer.uid != getuid() || peer.pid == getpid())
        return nullptr;
    const QByteArray command = CommandOf(QString::number(peer.pid));
    if (command.isEmpty() || command != CommandOf(QStringLiteral("self"))) return nullptr;
    const int pidfd = PidfdOpen(peer.pid);
    // Still connected after the pidfd was taken: the pid was still the listener's then.
    if (!StillConnected(socketDescriptor)) {
        if (pidfd >= 0) ::close(pidfd);
        return nullptr;
    }
    return std::unique_ptr<PeerProcess>(new PeerProcess(peer.pid, pidfd));
}

PeerProcess::~PeerProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

void PeerProcess::Signal(int signal) const {
    // Without a pidfd the signal goes by pid alone.
    if (pidfd_ >= 0)
        PidfdSendSignal(pidfd_, signal);
    else
        ::kill(pid_, signal);
}
