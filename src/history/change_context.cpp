#include "history/change_context.h"

#include "history/history_connection.h"
#include "sysutils/exceptions.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

// Unique without asking the register: the time in milliseconds and a random part. Ids of
// later operations are larger, to the millisecond.
qint64 NewOp() {
    return QDateTime::currentMSecsSinceEpoch() * 1024 + QRandomGenerator::global()->bounded(1024);
}

} // namespace

QString ChangeViaName(ChangeVia via) {
    switch (via) {
    case ChangeVia::Entry:
        return QStringLiteral("entry");
    case ChangeVia::Grid:
        return QStringLiteral("grid");
    case ChangeVia::Import:
        return QStringLiteral("import");
    case ChangeVia::Undo:
        return QStringLiteral("undo");
    }
    return QStringLiteral("other");
}

ChangeContext::ChangeContext(TDatabase &database, ChangeVia via) : database_(database), op_(NewOp()) {
    try {
        database.Connect();
        HistoryConnection *connection = CurrentHistoryConnection(database);
        if (!connection || !connection->kept) return;
        outerVia_ = connection->via;
        outerOp_ = connection->op;
        engine_ = database.SharedEngine();
        // Put back at the end even when setting it fails: a server's engine keeps it for the
        // connection it makes next all the same.
        set_ = true;
        ApplyChangeContext(database, ChangeViaName(via), op_);
    } catch (const EDatabaseError &) {
        // The write that follows meets the same failure and reports it.
    }
}

ChangeContext::~ChangeContext() {
    if (!set_) return;
    try {
        // A new connection starts with the standing context of its own.
        if (!database_.Connected() || engine_.lock() != database_.SharedEngine()) return;
        ApplyChangeContext(database_, outerVia_, outerOp_);
    } catch (...) {
    }
}
