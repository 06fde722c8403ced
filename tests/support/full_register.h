#pragma once

#include "db/database.h"

#include <QString>

// Makes the register full for this connection, as a full disk would: no page may be added
// (the limit holds for this connection only), and blank rows, the smallest a row gets, are
// added until the last pages take no more. Any row with a value in it is then refused for
// want of room. `EmptyRegisterOfFillers` takes them out again and lifts the limit.
inline void FillRegisterToTheLastPage(TDatabase &database) {
    database.ExecDirect(QStringLiteral("PRAGMA synchronous=OFF"));
    database.ExecDirect(QStringLiteral("PRAGMA max_page_count=1")); // raised to the pages in use
    for (int row = 0; row < 100000; ++row) {
        try {
            database.ExecDirect(QStringLiteral("insert into dat default values"));
        } catch (const EDatabaseError &) {
            return;
        }
    }
}

inline void EmptyRegisterOfFillers(TDatabase &database) {
    database.ExecDirect(QStringLiteral("PRAGMA max_page_count=1073741823"));
    database.ExecDirect(
        QStringLiteral("delete from dat where qysh is null and qymc is null and gmrq is null"));
    database.ExecDirect(QStringLiteral("PRAGMA synchronous=FULL"));
}
