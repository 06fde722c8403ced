#include "register/history_officer.h"

#include "db/bulk_statement.h"

#include <QtGlobal>

QString HistoryOfficer(TDatabase &database) {
    if (database.Kind() == TDatabase::TKind::File) return qEnvironmentVariable("USER");
    TBulkStatement role(database, QStringLiteral("select current_user"));
    if (!role.Next()) return {};
    const Variant name = role.Value(0, TFieldType::ftString);
    role.Reset();
    const auto *text = std::get_if<QString>(&name);
    return text ? *text : QString();
}
