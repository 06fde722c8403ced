/*
 * Runs a single-threaded poll loop that relays bytes between program connections and the test
 * server, and lets a test make it stall, refuse or drop one answer. The public methods only change
 * fields of State under its mutex and then call Ask, which writes to the wake pipe and waits until
 * Run reports through `applied` that it has read the new mode. Run applies the mode, accepts
 * connections into Pairs and forwards data. Inspect parses the program's side of each Pair as
 * protocol messages to find the statement whose answer is to be dropped.
 */
#include "failing_proxy.h"

#include "shared_server.h"
#include "throwaway_server.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

enum class Mode { Forward, Dead, Refuse };

int Listen(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    if (::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(sock, 64) != 0) {
        ::close(sock);
        throw std::runtime_error("the test proxy cannot listen");
    }
    return sock;
}

// Used after binding port 0 to learn the port the system chose.
int PortOf(int sock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

int ConnectTo(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    if (::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(sock);
        // The caller treats -1 as an unreachable server and drops the program's connection.
        return -1;
    }
    return sock;
}

bool SendAll(int sock, const char *data, qsizetype size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE; a
        // partial send is continued from where it stopped.
        const ssize_t sent = ::send(sock, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= sent;
    }
    return true;
}

qint32 Int32At(const QByteArray &bytes, qsizetype at) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    // Big-endian, as the protocol sends lengths; the caller has checked that four bytes are there.
    return qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]));
}

// The first word of a statement, in lower case.
QString Kind(const QByteArray &sql) {
    // Captures the leading letters only; a statement starting otherwise gives an empty kind.
    static const QRegularExpression word(QStringLiteral("^\\s*([a-zA-Z]+)"));
    return word.match(QString::fromUtf8(sql)).captured(1).toLower();
}

// One program connection and the server connection it is passed to.
struct Pair {
    int client = -1;
    int server = -1;
    bool started = false;                     // the startup packet, which has no type byte, went through
    QByteArray fromClient;                    // bytes of a message not yet whole
    QHash<QByteArray, QByteArray> statements; // prepared statement name -> text
    QByteArray bound;                         // the text of the statement last bound
    bool answerToLose = false;                // the server's next bytes answer a write to be lost
    bool closed = false;
};

} // namespace

// Shared between the test's thread and Run: mode, loseKinds and deadAfterLoss are guarded by mutex
// and the counters are atomic, while after construction pairs and listener are touched only by
// Run.
struct FailingProxy::State {
    int serverPort = 0;
    int port = 0;
    int listener = -1;
    // The read end is polled by Run and the write end is used by Wake; both are non-blocking.
    int wake[2] = {-1, -1};
    std::mutex mutex;
    Mode mode = Mode::Forward;
    QStringList loseKinds;
    bool deadAfterLoss = false;
    std::atomic<int> lost{0};
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0}, applied{0}; // mode changes asked for, and carried out
    std::vector<Pair> pairs;
    std::thread thread;

    // A byte on the pipe wakes Run's poll at once rather than after its 200 ms timeout.
    void Wake() {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake[1], &byte, 1);
    }

    void Close(Pair &pair) {
        if (pair.client >= 0) ::close(pair.client);
        if (pair.server >= 0) ::close(pair.server);
        pair.client = pair.server = -1;
        pair.closed = true;
    }

    // Looks at the whole messages the program sent: marks a write whose answer is to be lost.
    void Inspect(Pair &pair, const QByteArray &bytes) {
        pair.fromClient += bytes;
        for (;;) {
            if (!pair.started) {
                if (pair.fromClient.size() < 4) return;
                // The startup packet has no type byte and its length counts its own four bytes, so
                // the whole packet is removed in one step.
                const qint32 length = Int32At(pair.fromClient, 0);
                if (pair.fromClient.size() < length) return;
                pair.fromClient.remove(0, length);
                pair.started = true;
                continue;
            }
            if (pair.fromClient.size() < 5) return;
            const char type = pair.fromClient.at(0);
            const qint32 length = Int32At(pair.fromClient, 1);
            // The length counts itself but not the type byte: a message with length 13 has a
            // 9-byte body and takes 14 bytes.
            if (pair.fromClient.size() < 1 + length) return;
            const QByteArray body = pair.fromClient.mid(5, length - 4);
            pair.fromClient.remove(0, 1 + length);
            QByteArray sql;
            if (type == 'Q') {
                // A simple query's text ends at its first NUL.
                sql = body.left(body.indexOf('\0'));
            } else if (type == 'P') { // name, text, ...
                const qsizetype nameEnd = body.indexOf('\0');
                const QByteArray text = body.mid(nameEnd + 1);
                // Kept by statement name so that a later Bind can find the text.
                pair.statements.insert(body.left(nameEnd), text.left(text.indexOf('\0')));
            } else if (type == 'B') { // portal, statement, ...
                const qsizetype portalEnd = body.indexOf('\0');
                const QByteArray rest = body.mid(portalEnd + 1);
                pair.bound = pair.statements.value(rest.left(rest.indexOf('\0')));
            } else if (type == 'E') {
                // Execute runs whatever was bound last, so that text is checked as the statement.
                sql = pair.bound;
            }
            // Parse and Bind alone mark nothing; only Query and Execute supply a statement.
            if (sql.isEmpty()) continue;
            const QString kind = Kind(sql);
            const bool commits = QString::fromUtf8(sql).trimmed().toLower().endsWith(QLatin1String("commit"));
            std::lock_guard lock(mutex);
            const QString text = QString::fromUtf8(sql).trimmed().toLower();
            // An entry with a space must be a prefix of the whole lowered text; only the statement
            // is lowered, so entries match only when given in lower case.
            const bool begins = std::any_of(loseKinds.begin(), loseKinds.end(), [&](const QString &k) {
                return k.contains(QLatin1Char(' ')) && text.startsWith(k);
            });
            if (begins || loseKinds.contains(kind) ||
                (commits && loseKinds.contains(QStringLiteral("commit")))) {
                pair.answerToLose = true;
                // Cleared so that only the next matching statement is marked, not later ones.
                loseKinds.clear();
            }
        }
    }

    // Returns once the thread works in the mode last asked for.
    void Ask() {
        // asked is bumped before waking, so applied reaching `wanted` means Run began a round
        // after this mode was stored.
        const int wanted = ++asked;
        Wake();
        // Waits at most 400 times 5 ms, about 2 seconds, and then returns anyway.
        for (int i = 0; i < 400 && applied < wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void Run() {
        while (!stop) {
            Mode now;
            // Read before the mode, so a change stored after this point leaves applied short and
            // the next round picks it up.
            const int seen = asked;
            {
                std::lock_guard lock(mutex);
                now = mode;
            }
            if (now == Mode::Refuse) {
                // Refuse closes every pair and the listener; any other mode reopens the listener
                // on the same port, so connection strings stay valid.
                for (Pair &pair : pairs)
                    Close(pair);
                if (listener >= 0) {
                    ::close(listener);
                    listener = -1;
                }
            } else if (listener < 0) {
                listener = Listen(port);
            }
            // Pairs closed in the last round are dropped before fds is built, so pair i lines up
            // with entries first+2i and first+2i+1.
            std::erase_if(pairs, [](const Pair &pair) { return pair.closed; });
            applied = seen;

            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            if (listener >= 0) fds.push_back({listener, POLLIN, 0});
            const size_t first = fds.size();
            // Only Forward polls the pairs; in Dead their bytes sit unread and nothing is closed.
            if (now == Mode::Forward)
                for (const Pair &pair : pairs) {
                    fds.push_back({pair.client, POLLIN, 0});
                    fds.push_back({pair.server, POLLIN, 0});
                }
            // A timeout or error restarts the loop, which rereads stop and the mode.
            if (::poll(fds.data(), nfds_t(fds.size()), 200) <= 0) continue;
            if (fds[0].revents) {
                char bytes[64];
                // The pipe is non-blocking, so the drain ends once it is empty.
                while (::read(wake[0], bytes, sizeof bytes) > 0) {
                }
            }
            // Accepts in Dead too, so new connections are taken but never served.
            if (listener >= 0 && fds[1].revents & POLLIN) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    Pair pair;
                    pair.client = client;
                    pair.server = ConnectTo(serverPort);
                    if (pair.server < 0)
                        ::close(client);
                    else
                        pairs.push_back(std::move(pair));
                }
            }
            if (now != Mode::Forward) continue;
            // Counted from fds rather than pairs: a pair accepted in this round has no poll
            // entries yet.
            for (size_t i = 0; i < (fds.size() - first) / 2; ++i) {
                Pair &pair = pairs[i];
                char buffer[65536];
                if (fds[first + 2 * i].revents) {
                    const ssize_t got = ::recv(pair.client, buffer, sizeof buffer, 0);
                    // A closed program side or a failed send closes both sides; bytes are
                    // inspected only after they have gone on to the server.
                    if (got <= 0 || !SendAll(pair.server, buffer, got)) {
                        Close(pair);
                        continue;
                    }
                    Inspect(pair, QByteArray(buffer, got));
                }
                if (fds[first + 2 * i + 1].revents) {
                    const ssize_t got = ::recv(pair.server, buffer, sizeof buffer, 0);
                    // The server's answer to the marked statement is discarded and both sockets
                    // are closed, so the write is done but the program only sees its connection
                    // drop.
                    if (got > 0 && pair.answerToLose) {
                        ++lost;
                        Close(pair);
                        std::lock_guard lock(mutex);
                        // exchange clears the flag so that only this loss turns the proxy dead;
                        // this change of mode does not pass through Ask.
                        if (std::exchange(deadAfterLoss, false)) mode = Mode::Dead;
                        continue;
                    }
                    if (got <= 0 || !SendAll(pair.client, buffer, got)) Close(pair);
                }
            }
        }
        // After stop, the thread itself closes every remaining socket.
        for (Pair &pair : pairs)
            Close(pair);
        if (listener >= 0) ::close(listener);
    }
};

FailingProxy::FailingProxy(int serverPort) : state_(std::make_unique<State>()) {
    state_->serverPort = serverPort;
    // Port 0 lets the system choose, and the listener exists before the thread starts, so the port
    // is known at once.
    state_->listener = Listen(0);
    state_->port = PortOf(state_->listener);
    if (::pipe2(state_->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("no pipe for the test proxy");
    // Run gets a raw pointer to State; the destructor joins the thread before state_ is destroyed.
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

FailingProxy::~FailingProxy() {
    // Wake makes Run leave its poll without waiting for the timeout; the pipe is closed only after
    // join, since Run polls it.
    state_->stop = true;
    state_->Wake();
    state_->thread.join();
    ::close(state_->wake[0]);
    ::close(state_->wake[1]);
}

QString FailingProxy::BaseConnection() const {
    return QStringLiteral("host=127.0.0.1 port=%1 user=%2 sslmode=disable gssencmode=disable")
        .arg(state_->port)
        .arg(QString::fromLatin1(ThrowawayServer::kRole));
}

QString FailingProxy::Connection(const QString &database) const {
    return BaseConnection() + QStringLiteral(" dbname=") + ConnectionValue(database);
}

void FailingProxy::Forward() {
    {
        std::lock_guard lock(state_->mutex);
        state_->mode = Mode::Forward;
    }
    state_->Ask();
}

void FailingProxy::GoDead() {
    {
        std::lock_guard lock(state_->mutex);
        state_->mode = Mode::Dead;
    }
    state_->Ask();
}

void FailingProxy::Refuse() {
    {
        std::lock_guard lock(state_->mutex);
        state_->mode = Mode::Refuse;
    }
    state_->Ask();
}

void FailingProxy::LoseNextAnswerTo(const QStringList &kinds, bool thenDead) {
    // Only stored here; Inspect matches them against the next statements and clears them on the
    // first match.
    std::lock_guard lock(state_->mutex);
    state_->loseKinds = kinds;
    state_->deadAfterLoss = thenDead;
}

int FailingProxy::AnswersLost() const {
    return state_->lost;
}

int SharedServerPort() {
    static const QRegularExpression port(QStringLiteral("\\bport=(\\d+)"));
    // Gives 0 when the connection text has no port=N.
    return port.match(SharedServerConnection()).captured(1).toInt();
}
