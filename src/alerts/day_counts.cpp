#include "app/Unit1.h"
#include "history/history_retention.h"
#include "register/history_days.h"
#include "register/statements.h"
#include "sysutils/datetime.h"

// Every row's day count from today's date, in one statement: the counts of the start are
// the ones the alert level and the grid's colours follow until the next start.
void TForm1::RefreshDayCounts() {
    // Stays set while the refresh has not got through, so a later evaluation runs it again.
    DayCountsStale = true;
    Query2->Close();
    Query2->SQL->Clear();
    Query2->SQL->Add(QString::fromLatin1(kDayCountRefresh));
    Query2->Params[0].SetAsDate(Date());
    // Another officer's program refreshing the shared register now does this one's work: the
    // stored counts serve until its change notice comes, and the evaluation that notice brings
    // runs this refresh again, which then finds nothing left to write. Waiting for it instead
    // would hold a start for as long as that refresh takes.
    if (!Query2->ExecSQLAlone()) return;
    DayCountsStale = false;
    DropOldHistory(*DefaultDatabase(), HistoryDays());
}
