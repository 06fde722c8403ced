#pragma once

#include "db/database.h"

#include <QString>
#include <memory>

namespace db_detail {
class Engine;
}

// What this program knows of one register's history on its current connection.
struct HistoryConnection {
    std::weak_ptr<db_detail::Engine> engine; // the connection this was learned on
    bool kept = false;
    QString offReason; // why not kept, in the officer's words; empty when nothing to say
    bool told = false; // said once for the register, whatever connection follows
    // The context the connection's changes carry now.
    QString via;
    qint64 op = 0;
};

// The register's entry for its current connection; null when the connection is not one
// KeepHistory prepared (or there is none).
HistoryConnection *CurrentHistoryConnection(TDatabase &database);
// A fresh entry for the register's current connection; `told` carries over.
HistoryConnection &LearnHistoryConnection(TDatabase &database);

// Sets the context the connection's changes carry: an operation (`op` not 0), or what the
// connection's changes are made by outside one. Throws EDatabaseError.
void ApplyChangeContext(TDatabase &database, const QString &via, qint64 op);
// Records the context as the connection has it, telling the register nothing: on a server an
// operation ends by itself with the transaction that took it.
void NoteChangeContext(TDatabase &database, const QString &via, qint64 op);
