#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace db_detail {

// A statement with its parameter markers (":name") turned into the engine's positional
// "?" markers; names in order of appearance, one per marker.
struct MarkedStatement {
    QString engineSql;
    QStringList paramNames;
};
MarkedStatement ParseParamMarkers(const QString &sql);

// "select <columns> from <table> [where ...] [order by ...]" taken apart, when a statement
// is of that form (plain column names or "*"); such a result can be edited by rowid.
struct SingleTableSelect {
    QStringList columns; // empty for "*"
    QString table;
    QString rest; // the where and order clauses, markers already positional
    bool ordered = false;
};
std::optional<SingleTableSelect> ParseSingleTableSelect(const QString &engineSql);

// An identifier quoted for the engine (names come from the program, never from data).
QString QuoteIdentifier(const QString &name);

} // namespace db_detail
