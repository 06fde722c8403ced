// One connection at a time runs a piece of work on the register: a lock of the server's own
// (an advisory lock keyed by the work's name) taken without waiting and held by the session
// for as long as the work runs, so that the work may write in transactions of its own, and
// the lock ends with it or with a connection that went away.
#include "db/server/server_engine.h"

namespace db_detail {

bool ServerEngine::RunAlone(const QString &name, const std::function<void()> &run) {
    // Work of the register's own is no part of a transaction the program has open.
    if (InTransaction()) return false;
    if (!GivesARow("select 1 where pg_try_advisory_lock(hashtextextended(?,0))", {name})) return false;
    auto unlock = [&] { GivesARow("select pg_advisory_unlock(hashtextextended(?,0))", {name}); };
    try {
        run();
    } catch (...) {
        try {
            unlock();
        } catch (const EDatabaseError &) {
            // The work's own failure is the one worth telling; a lost connection took the lock.
        }
        throw;
    }
    unlock();
    return true;
}

} // namespace db_detail
