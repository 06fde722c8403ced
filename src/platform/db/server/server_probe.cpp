/*
 * Finds out whether the server answers without blocking the event loop. Start begins libpq's
 * non-blocking connect, and a 50 ms timer calls Step, which checks the socket with a zero-timeout
 * poll and advances the handshake while the socket is ready. Finish closes the connection and
 * reports the outcome through a zero-delay timer. A non-null connection marks a probe under way,
 * so Start does nothing until Finish clears it.
 */
#include "db/server/server_probe.h"

#include <libpq-fe.h>
#include <poll.h>

namespace db_detail {

namespace {
constexpr int kTickMs = 50;
} // namespace

ServerProbe::ServerProbe() {
    tick_.setInterval(kTickMs);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] { Step(); });
}

ServerProbe::~ServerProbe() {
    if (conn_) PQfinish(conn_);
}

void ServerProbe::Start(const char *const *keywords, const char *const *values, int giveUpMs,
                        std::function<void(bool reachable)> done) {
    if (conn_) return;
    done_ = std::move(done);
    giveUpMs_ = giveUpMs;
    conn_ = PQconnectStartParams(keywords, values, 0);
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) return Finish(false);
    // A newly started connect first waits for the socket to become writable, as PQconnectPoll's
    // protocol requires.
    status_ = PGRES_POLLING_WRITING;
    since_.start();
    tick_.start();
}

void ServerProbe::Step() {
    if (!conn_) return tick_.stop();
    for (;;) {
        if (status_ == PGRES_POLLING_OK) return Finish(true);
        if (status_ == PGRES_POLLING_FAILED) return Finish(false);
        pollfd fd{PQsocket(conn_), short(status_ == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (fd.fd < 0) return Finish(false);
        if (::poll(&fd, 1, 0) <= 0) break;
        const int host = PQsocket(conn_);
        status_ = PQconnectPoll(conn_);
        if (PQsocket(conn_) != host) since_.restart(); // the next host of a list has its own time
    }
    if (since_.elapsed() >= giveUpMs_) Finish(false);
}

void ServerProbe::Finish(bool reachable) {
    tick_.stop();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    // Told from the event loop, never from inside Start.
    QTimer::singleShot(0, this, [done = std::move(done_), reachable] {
        if (done) done(reachable);
    });
}

} // namespace db_detail
