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
    db_detail::Statement stmt =
        database.Kind() == TDatabase::TKind::File
            ? database.Engine().Prepare(QStringLiteral("update temp.ruvo_change set via=?, op=?, at=?"))
            : op ? database.Engine().Prepare(QStringLiteral(
                       "select set_config('ruvo.named', ?, false), set_config('ruvo.named_tx', ?, false)"))
                 : database.Engine().Prepare(QStringLiteral(
                       "select set_config('ruvo.via', ?, false), set_config('ruvo.named', ?, false)"));
    stmt.Bind(1, op && database.Kind() == TDatabase::TKind::Server ? QStringLiteral("%1:%2").arg(via).arg(op) : via);
    if (database.Kind() == TDatabase::TKind::File) {
        stmt.Bind(2, op ? Variant(op) : Variant());
        // An operation's entries carry the time it began; the standing context's, each its own.
        stmt.Bind(3, op ? Variant(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        : Variant());
    } else {
        stmt.Bind(2, QString());
    }
    stmt.Run();
    NoteChangeContext(database, via, op);
}

void NoteChangeContext(TDatabase &database, const QString &via, qint64 op) {
    if (HistoryConnection *entry = CurrentHistoryConnection(database)) {
        entry->via = via;
        entry->op = op;
    }
}
