#include "register/history_officer.h"

#include "db/bulk_statement.h"

QString HistoryOfficer(TDatabase &database) {
    // The name the connection's own entries are given: a file's is this connection's part of
    // the history's context, a server's is the login role its trigger writes.
    TBulkStatement who(database, database.Kind() == TDatabase::TKind::File
                                     ? QStringLiteral("select who from temp.ruvo_change")
                                     : QStringLiteral("select session_user"),
                       TStatementKind::Read);
    if (!who.Next()) return {};
    const Variant name = who.Value(0, TFieldType::ftString);
    who.Reset();
    const auto *text = std::get_if<QString>(&name);
    return text ? *text : QString();
}
