#include "app/Unit1.h"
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
    Query2->ExecSQL();
    DayCountsStale = false;
}
