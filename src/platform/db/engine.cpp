/*
 * Data layer helpers: mapping a declared column type to a field type and width, binding a list of
 * values, running a statement to its end, and reading a catalog listing of column names and types.
 */
#include "db/engine.h"

#include <QRegularExpression>

namespace db_detail {

ColumnInfo ColumnFromDeclaredType(const QString &name, const QString &declared) {
    ColumnInfo info;
    info.name = name;
    const QString upper = declared.toUpper();
    // The first test that matches wins, so a type containing "CHAR" is text; a type matching none
    // stays ftString with size 0.
    if (upper.contains(QLatin1String("CHAR"))) {
        static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const QRegularExpressionMatch m = width.match(upper);
        // "varchar(40)" gives a width of 40; without a parenthesised number the width is 0.
        info.size = m.hasMatch() ? m.captured(1).toInt() : 0;
    } else if (upper.contains(QLatin1String("DATE"))) {
        info.type = TFieldType::ftDate;
    } else if (upper.contains(QLatin1String("INT"))) {
        info.type = TFieldType::ftInteger;
    }
    return info;
}

void Statement::BindAll(const std::vector<Variant> &values, int first) {
    // Values go to consecutive 1-based indices: with first = 3, two values bind 3 and 4.
    for (size_t i = 0; i < values.size(); ++i)
        Bind(first + int(i), values[i]);
}

void Engine::KeepSessionSettings(const std::vector<std::pair<QString, QString>> &, bool) {
    // The base engine refuses session settings for every call.
    throw EDatabaseError(QStringLiteral("a register file has no session settings"));
}

void Statement::Run() {
    // Result rows are stepped over and discarded.
    while (Step()) {
    }
}

std::vector<ColumnInfo> DeclaredColumns(Statement &stmt) {
    std::vector<ColumnInfo> columns;
    while (stmt.Step())
        columns.push_back(ColumnFromDeclaredType(std::get<QString>(stmt.Value(0, TFieldType::ftString)),
                                                 std::get<QString>(stmt.Value(1, TFieldType::ftString))));
    return columns;
}

} // namespace db_detail
