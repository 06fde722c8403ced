#include "history/change_context.h"

#include "history/history_connection.h"
#include "sysutils/exceptions.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <exception>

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
        single_ = via == ChangeVia::Entry || via == ChangeVia::Grid;
        uncaught_ = std::uncaught_exceptions();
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
        // A save on a server: its write took the operation and ended it. Work that may write
        // nothing (an import of no rows) or failed says so, lest a later change take it.
        const bool ended = database_.Kind() == TDatabase::TKind::Server && outerOp_ == 0 && single_ &&
                           std::uncaught_exceptions() == uncaught_;
        if (ended)
            NoteChangeContext(database_, outerVia_, outerOp_);
        else
            ApplyChangeContext(database_, outerVia_, outerOp_);
    } catch (...) {
    }
}
