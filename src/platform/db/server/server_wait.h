#pragma once

#include <QByteArray>
#include <functional>

struct pg_conn;

namespace db_detail {

// How long the program waits on a server. A statement's answer is waited for as long as the
// server works on it: a long statement is not a dead network, which the kernel tells by its
// keepalives and user timeout (connection_string.h) and reports as a broken connection. A
// connection being made is given up after connectMs without progress. Once the session asks
// the program to end, no wait lasts longer than kEndingWaitMs from then.
struct ServerPatience {
    int connectMs = 5000;
};
constexpr int kEndingWaitMs = 2000;

// The patience a connection string's connect_timeout gives.
ServerPatience PatienceOf(const QByteArray &connectTimeoutS);

// Makes a connection as PQconnectdbParams does, polling, so the wait is bounded. Errors come
// back verbose: the message carries the server's SQLSTATE whatever its language. Null only
// when libpq has no memory; otherwise check PQstatus.
pg_conn *ConnectPolling(const char *const *keywords, const char *const *values,
                        const ServerPatience &patience);
// Makes the connection again, as PQreset does, polling. False when it failed.
bool ResetPolling(pg_conn *conn, const ServerPatience &patience);

// What the program does while a wait on the server lasts: `during` runs every tenth of a second
// once the wait has lasted half a second (it lets the window repaint, the session's requests
// to end come through, and shows that the program is busy), `after` once such a wait ended.
void SetServerWaitHooks(std::function<void()> during, std::function<void()> after);
// Whether a wait is in progress: the engine takes no other statement meanwhile.
bool ServerWaitInProgress();

// Waits until the next result can be taken without blocking, or libpq finds the connection
// broken. Once the session asks to end, the wait is given up after kEndingWaitMs: the
// connection is cut, libpq reports it lost, and the answer is false.
bool AwaitResult(pg_conn *conn);

// The SQLSTATE a verbose error message of libpq names ("FATAL:  28P01: ..."), in whatever
// language the server speaks; empty when it names none (the server was never reached).
QByteArray SqlStateInMessage(const QString &message);

} // namespace db_detail
