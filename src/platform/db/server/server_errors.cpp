#include "db/server/server_errors.h"

#include "db/server/server_wait.h"

namespace db_detail {

TDbErrorCause CauseOfSqlState(const QByteArray &state) {
    struct Entry {
        const char *state;
        TDbErrorCause cause;
    };
    // Exact codes first, then whole classes (two characters).
    static const Entry table[] = {
        {"23505", TDbErrorCause::Duplicate},   {"42501", TDbErrorCause::ReadOnly},
        {"25006", TDbErrorCause::ReadOnly},    {"55P03", TDbErrorCause::Locked},
        {"40P01", TDbErrorCause::Locked},      {"53100", TDbErrorCause::DiskFull},
        {"57P01", TDbErrorCause::Unreachable}, {"57P02", TDbErrorCause::Unreachable},
        {"57P03", TDbErrorCause::Unreachable}, {"08", TDbErrorCause::Unreachable},
        {"28", TDbErrorCause::LoginRefused},
    };
    for (const Entry &entry : table)
        if (state.startsWith(entry.state)) return entry.cause;
    return TDbErrorCause::Other;
}

TDbErrorCause CauseOfFailedConnection(const QString &message, bool neededPassword) {
    if (neededPassword) return TDbErrorCause::LoginRefused;
    // Known by the server's code, not its words, which follow the server's language. A server
    // starting up or shutting down (57P03...) or out of connections is not refusing us.
    const QByteArray state = SqlStateInMessage(message);
    if (state.startsWith("28") || state == "3D000") return TDbErrorCause::LoginRefused;
    return TDbErrorCause::Unreachable;
}

QString LostMessage(const QString &detail) {
    return QStringLiteral("与服务器的连接断开了：%1").arg(detail.trimmed());
}

} // namespace db_detail
