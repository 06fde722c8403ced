#pragma once

#include <QByteArray>
#include <functional>

struct pg_conn;

namespace db_detail {

// How long the program waits on a server that has gone quiet: a statement's answer, a
// connection being made. Once the session asks the program to end, no wait lasts longer than
// kEndingWaitMs from then.
struct ServerPatience {
    int answerMs = 15000; // silence on a connection before it counts as lost
    int connectMs = 5000; // a connection that makes no progress for this long is given up
};
constexpr int kEndingWaitMs = 2000;

// The patience a set of connection options gives: the TCP user timeout for answers (the same
// bound the system puts on data never acknowledged), connect_timeout for connecting.
ServerPatience PatienceOf(const QByteArray &tcpUserTimeoutMs, const QByteArray &connectTimeoutS);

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

// Waits until the next result can be taken without blocking. A server silent for longer than
// the patience allows is taken for gone: the connection is cut, libpq reports it lost, and
// the answer is false.
bool AwaitResult(pg_conn *conn, const ServerPatience &patience);

// The SQLSTATE a verbose error message of libpq names ("FATAL:  28P01: ..."), in whatever
// language the server speaks; empty when it names none (the server was never reached).
QByteArray SqlStateInMessage(const QString &message);

} // namespace db_detail
