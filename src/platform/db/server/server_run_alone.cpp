// One connection at a time runs a piece of work on the register: a lock of the server's own
// (an advisory lock keyed by the work's name) taken without waiting and held by the
// transaction the work runs in, so that it ends with the work, committed or not, and with a
// connection that went away.
#include "db/server/server_engine.h"

namespace db_detail {

bool ServerEngine::RunAlone(const QString &name, const std::function<void()> &run) {
    Exec(QStringLiteral("begin"), TStatementKind::Read);
    try {
        if (!GivesARow("select 1 where pg_try_advisory_xact_lock(hashtextextended(?,0))", {name})) {
            Exec(QStringLiteral("rollback"), TStatementKind::Rollback);
            return false;
        }
        run();
        Exec(QStringLiteral("commit"), TStatementKind::Commit);
        return true;
    } catch (...) {
        try {
            Exec(QStringLiteral("rollback"), TStatementKind::Rollback);
        } catch (const EDatabaseError &) {
            // The work's own failure is the one worth telling.
        }
        throw;
    }
}

} // namespace db_detail
