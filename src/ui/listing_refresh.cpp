// Refreshing the listing and the alert level behind the officer's back: only while the
// officer is idle, and without moving the grid.
#include "app/Unit1.h"
#include "db/database.h"
#include "sysutils/moments.h"
#include "transfer/daily_backup.h"
#include "ui/idle_refresh.h"
#include "ui/scroll_return.h"
#include "ui/write_refusals.h"

#include <QScrollBar>

void TForm1::RefreshWhenIdle() {
    if (!ListingRefresh)
        ListingRefresh =
            new IdleRefresh([this] { return OfficerIdle(); }, [this] { RefreshInBackground(); }, this);
    ListingRefresh->Request();
}

// Nobody asked for this refresh, so a server register away is not said (no box over the
// officer's work, none piling up), nor tried again at each key while a connection attempt may
// take seconds: the officer's next action catches up with the register.
void TForm1::RefreshInBackground() {
    try {
        RefreshListingAndLevel();
    } catch (const EDatabaseError &error) {
        if (!RegisterAway(error)) throw;
        ShowRegisterAway();
        return;
    }
    // Caught up by itself (the connection was made again): the level and an open listing are
    // the register's again.
    if (!Register.Away() || (Query1->Active() && Query1->State() == TDataSetState::dsBrowse)) {
        Register.CameBack();
        ShowRegisterBack();
    }
    LogMoment("refreshed");
}

// A pending grid edit (text typed into a cell puts the row in edit) or text in the shown entry
// row is work in hand that a reopened listing would discard or move from under the officer.
// An open cell editor with nothing typed loses nothing: it shows the reloaded value. A hidden
// entry row keeps its text through any reload, so it holds nothing back.
bool TForm1::OfficerIdle() const {
    // The officer's own work waits on the server, an import's transaction is open, or the
    // day's refresh runs: the refresh of what is shown waits for its end.
    if (!Register.UpkeepMayRun()) return false;
    const TDataSetState state = Query1->State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) return false;
    for (const TEdit *edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6})
        if (!edit->isHidden() && !edit->Text().isEmpty()) return false;
    return true;
}

void TForm1::RefreshListingAndLevel() {
    if (Register.TakeDayBackup()) BackUpRegisterToday(DefaultDatabase()); // before the day's refresh writes
    CatchUpDayCounts();
    RefreshAlertLevel();
    if (!FollowChangedRows()) {
        ReopenListingInPlace();
        Register.WholeListingRead();
    }
}

// The same statement, the same row, the same scroll position: only the values are new. Rows
// another officer added or deleted may have moved the row: it is found again by its key, since
// a register without the unique index may hold its tax number twice.
void TForm1::ReopenListingInPlace() {
    if (!Query1->Active()) return; // start-up never opened it
    const int recNo = Query1->RecNo();
    const std::optional<qint64> key = Query1->RowKey();
    const int top = DBGrid1->verticalScrollBar()->value();
    const int left = DBGrid1->horizontalScrollBar()->value();
    ForgetReturnRow(); // the opening's after-scroll belongs to no move
    Query1->Close();
    Query1->Open();
    if (Query1->RecordCount() > 0) {
        // Moved back where the officer was, not by the officer: the row left is not checked.
        ReturnMove quiet;
        if ((!key || !Query1->LocateKey(*key)) && recNo > 1)
            Query1->SetRecNo(qMin(recNo, Query1->RecordCount()));
    }
    DBGrid1->verticalScrollBar()->setValue(top);
    DBGrid1->horizontalScrollBar()->setValue(left);
}
