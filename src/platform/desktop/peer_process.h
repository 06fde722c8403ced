#pragma once

#include <memory>

// The process that listens on the other end of a connected local socket, when it is this
// user's and runs this program. It is held by a pidfd, so that a signal never reaches a
// process that took its pid over after it ended.
class PeerProcess {
  public:
    // Null when the peer is another user's or another program, or has gone.
    static std::unique_ptr<PeerProcess> OfSameProgram(int socketDescriptor);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    void Signal(int signal) const;

  private:
    PeerProcess(int pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    int pid_;
    int pidfd_; // -1 where the kernel has no pidfds
};

// Whether the peer of a connected local socket runs as this user.
bool PeerIsSameUser(int socketDescriptor);

// The process id of the peer of a connected local socket as it connected; 0 when unknown.
long PeerPid(int socketDescriptor);
