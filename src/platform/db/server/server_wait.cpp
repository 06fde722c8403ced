#include "db/server/server_wait.h"

#include "sysutils/end_request.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <libpq-fe.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>

namespace db_detail {

namespace {

// A look at the end request this often while waiting.
constexpr int kSliceMs = 100;
// A wait shorter than this goes unnoticed by the officer.
constexpr int kNoticedMs = 500;
// A statement's answer: no bound of the program's own until the session ends.
constexpr qint64 kForEver = std::numeric_limits<qint64>::max() / 2;

std::function<void()> duringWait, afterWait;
bool waiting = false;

// Runs the hooks around one wait on the server, once it lasts.
class Waiting {
  public:
    Waiting() : outer_(!waiting) {
        waiting = true;
        since_.start();
    }
    ~Waiting() {
        if (!outer_) return;
        waiting = false;
        if (long_ && afterWait) afterWait();
    }
    void Slice() {
        if (!outer_ || since_.elapsed() < kNoticedMs || !duringWait) return;
        long_ = true;
        duringWait();
    }

  private:
    bool outer_;
    bool long_ = false;
    QElapsedTimer since_;
};

// Counts down from the last sign of life; shortened for good once the session asks the
// program to end.
class Silence {
  public:
    explicit Silence(qint64 allowedMs) : allowed_(allowedMs) { since_.start(); }
    void Heard() {
        if (!ending_) since_.restart();
    }
    bool Over() {
        if (!ending_ && EndRequested()) {
            ending_ = true;
            if (allowed_ - since_.elapsed() > kEndingWaitMs) {
                allowed_ = kEndingWaitMs;
                since_.restart();
            }
        }
        return since_.elapsed() >= allowed_;
    }
    int Slice() const { return int(std::clamp<qint64>(allowed_ - since_.elapsed(), 0, kSliceMs)); }

  private:
    qint64 allowed_;
    bool ending_ = false;
    QElapsedTimer since_;
};

// Waits for the socket to be ready for `events` for at most one slice; whether it is.
bool Ready(int socket, short events, int ms) {
    pollfd fd{socket, events, 0};
    return ::poll(&fd, 1, ms) > 0;
}

bool Poll(pg_conn *conn, PostgresPollingStatusType (*step)(PGconn *), const ServerPatience &patience) {
    Waiting wait;
    Silence silence(patience.connectMs);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    for (;;) {
        if (status == PGRES_POLLING_OK) return true;
        if (status == PGRES_POLLING_FAILED) return false;
        const int socket = PQsocket(conn);
        if (socket < 0) return false;
        const short events = status == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        while (!Ready(socket, events, silence.Slice())) {
            if (silence.Over()) return false;
            wait.Slice();
        }
        silence.Heard();
        const int host = PQsocket(conn);
        status = step(conn);
        // libpq moved on to the next host of a list: that one has its own time.
        if (PQsocket(conn) != host) silence = Silence(patience.connectMs);
    }
}

} // namespace

ServerPatience PatienceOf(const QByteArray &connectTimeoutS) {
    ServerPatience patience;
    // libpq takes less than 2 s as 2 s.
    if (const int s = connectTimeoutS.toInt(); s > 0) patience.connectMs = qMax(s, 2) * 1000;
    return patience;
}

pg_conn *ConnectPolling(const char *const *keywords, const char *const *values,
                        const ServerPatience &patience) {
    PGconn *conn = PQconnectStartParams(keywords, values, 0);
    if (!conn) return nullptr;
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    if (PQstatus(conn) != CONNECTION_BAD && !Poll(conn, PQconnectPoll, patience) &&
        PQstatus(conn) != CONNECTION_BAD) {
        // Given up while libpq still waited: cut, so that the connection reads as failed.
        if (PQsocket(conn) >= 0) ::shutdown(PQsocket(conn), SHUT_RDWR);
        PQconnectPoll(conn);
    }
    return conn;
}

bool ResetPolling(pg_conn *conn, const ServerPatience &patience) {
    if (!PQresetStart(conn)) return false;
    if (Poll(conn, PQresetPoll, patience)) return true;
    if (PQstatus(conn) != CONNECTION_BAD && PQsocket(conn) >= 0) {
        ::shutdown(PQsocket(conn), SHUT_RDWR);
        PQresetPoll(conn);
    }
    return false;
}

void SetServerWaitHooks(std::function<void()> during, std::function<void()> after) {
    duringWait = std::move(during);
    afterWait = std::move(after);
}

bool ServerWaitInProgress() {
    return waiting;
}

bool AwaitResult(pg_conn *conn) {
    Waiting wait;
    Silence silence(kForEver);
    while (PQisBusy(conn)) {
        const int socket = PQsocket(conn);
        if (socket < 0) return true; // libpq knows the connection is gone and says so
        if (Ready(socket, POLLIN, silence.Slice())) {
            silence.Heard();
            if (!PQconsumeInput(conn)) return true;
        } else if (silence.Over()) {
            // The session ends: libpq sees the cut as the end of the connection, and the
            // result the caller takes next says so.
            ::shutdown(socket, SHUT_RDWR);
            return false;
        } else {
            wait.Slice();
        }
    }
    return true;
}

QByteArray SqlStateInMessage(const QString &message) {
    static const QRegularExpression code(QStringLiteral("(?<=\\s)([0-9A-Z]{5})(?=:\\s)"));
    for (auto it = code.globalMatch(message); it.hasNext();) {
        const QString state = it.next().captured(1);
        // Severities are words ("FATAL"); every SQLSTATE holds a digit.
        if (state.contains(QRegularExpression(QStringLiteral("[0-9]")))) return state.toLatin1();
    }
    return {};
}

} // namespace db_detail
