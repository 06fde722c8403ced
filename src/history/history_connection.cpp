#include "history/history_connection.h"

#include "db/engine.h"

#include <QDateTime>
#include <unordered_map>

namespace {

std::unordered_map<const TDatabase *, HistoryConnection> &Connections() {
    static std::unordered_map<const TDatabase *, HistoryConnection> connections;
    return connections;
}

} // namespace

HistoryConnection *CurrentHistoryConnection(TDatabase &database) {
    if (!database.Connected()) return nullptr;
    auto it = Connections().find(&database);
    if (it == Connections().end() || it->second.engine.lock() != database.SharedEngine()) return nullptr;
    return &it->second;
}

HistoryConnection &LearnHistoryConnection(TDatabase &database) {
    HistoryConnection &entry = Connections()[&database];
    const bool told = entry.told;
    entry = HistoryConnection{};
    entry.engine = database.SharedEngine();
    entry.told = told;
    return entry;
}

namespace {

// What a server's session tells the history's trigger: an operation named "via:op", which the
// next transaction that changes `dat` takes, or what its changes are made by outside one.
std::vector<std::pair<QString, QString>> ServerContext(const QString &via, qint64 op) {
    if (op) return {{QStringLiteral("ruvo.named"), QStringLiteral("%1:%2").arg(via).arg(op)},
                    {QStringLiteral("ruvo.named_tx"), QString()}};
    return {{QStringLiteral("ruvo.via"), via}, {QStringLiteral("ruvo.named"), QString()}};
}

void Remember(TDatabase &database, const QString &via, qint64 op) {
    if (HistoryConnection *entry = CurrentHistoryConnection(database)) {
        entry->via = via;
        entry->op = op;
    }
}

} // namespace

void ApplyChangeContext(TDatabase &database, const QString &via, qint64 op) {
    if (database.Kind() == TDatabase::TKind::File) {
        db_detail::Statement stmt = database.Engine().Prepare(
            QStringLiteral("update temp.ruvo_change set via=?, op=?, at=?"), TStatementKind::Write);
        stmt.Bind(1, via);
        stmt.Bind(2, op ? Variant(op) : Variant());
        // An operation's entries carry the time it began; the standing context's, each its own.
        stmt.Bind(3,
                  op ? Variant(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     : Variant());
        stmt.Run();
    } else {
        // Kept by the engine for the session, so that a write landing on a connection made
        // again carries it too.
        database.Engine().KeepSessionSettings(ServerContext(via, op));
    }
    Remember(database, via, op);
}

void NoteChangeContext(TDatabase &database, const QString &via, qint64 op) {
    // The server ended the operation by itself; a connection made again starts from this.
    if (database.Kind() == TDatabase::TKind::Server)
        database.Engine().KeepSessionSettings(ServerContext(via, op), /*sendNow=*/false);
    Remember(database, via, op);
}
