#pragma once

#include <QString>

namespace db_detail {

// A statement in the file engine's SQL as the server takes it.
struct ServerSql {
    QString text;
    int paramCount = 0;      // the highest $n it uses
    bool selectsAll = false; // "select *": the hidden key is not one of the columns asked for
};

// Rewrites the few constructs the server spells otherwise, never inside quotes or comments:
// "?" and "?NNN" markers become "$n"; the rowid becomes the hidden key id; "a = b collate
// nocase" compares lower(a) and lower(b); "insert or ignore" does nothing on a conflict;
// "begin immediate" is a plain begin; ascending order puts empty values first, as the file does.
ServerSql ToServerSql(const QString &sql);

} // namespace db_detail
