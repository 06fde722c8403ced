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
        database.Engine().KeepSessionSettings(
            {{QStringLiteral("ruvo.via"), via},
             {QStringLiteral("ruvo.op"), op ? QString::number(op) : QString()}});
    }
    if (HistoryConnection *entry = CurrentHistoryConnection(database)) {
        entry->via = via;
        entry->op = op;
    }
}
