#include "history/bulk_history.h"

#include "history/history_schema.h"
#include "history/keep_history.h"
#include "sysutils/exceptions.h"

namespace {

constexpr char kDropOwn[] = R"(
DROP TRIGGER IF EXISTS temp.ruvo_bulk_inserted;
DROP TRIGGER IF EXISTS temp.ruvo_bulk_updated;
DROP TRIGGER IF EXISTS temp.ruvo_bulk_deleted;
)";

} // namespace

BulkHistory::BulkHistory(TDatabase &database) : database_(database) {
    if (database.Kind() != TDatabase::TKind::File || !HistoryKept(database)) return;
    // Each trigger on the path of an entry costs every statement that fires it: none but the
    // three that write the entry stays.
    database.ExecDirect(QString::fromLatin1(kFileHistoryDropTriggers) +
                        QStringLiteral("DROP TRIGGER IF EXISTS temp.ruvo_change_named;") + FileRowTriggers(true));
    swapped_ = true;
}

void BulkHistory::End() {
    if (!swapped_) return;
    database_.ExecDirect(QString::fromLatin1(kDropOwn) + FileHistoryTriggers() +
                         QString::fromLatin1(kFileChangeContext));
    swapped_ = false;
}

BulkHistory::~BulkHistory() {
    try {
        End();
    } catch (const EDatabaseError &) {
        // The transaction is rolled back, the triggers' change with it.
    }
}
