#include "app/Unit1.h"
#include "db/database.h"
#include "forms/dialogs.h"
#include "transfer/daily_backup.h"
#include "ui/history_notice.h"
#include "ui/write_refusals.h"

// The start-up steps, in this order: the day's copy of the register before anything writes
// to it; the day counts, so that everything after them sees today's counts; the icon object
// before the level gives it a picture; the tray icon with that picture; then the listing for
// the grid. A failing step ends the handler, and the application shows the failure; start-up
// goes on without the remaining steps. A register that only refuses writing is the
// exception: the officer can still read it. A server register that is away is the other:
// said once, the program waits in the tray and tries again at the officer's next action.
void TForm1::FormCreate(TObject *) {
    // Before any window is made.
    FitScaleToTheScreen();
    CatchRegisterAway();
    FollowTheCalendar(); // from the day whose counts the refresh below computes
    FollowTheTrayHost(); // before the window is first made
    RestoreColumnLayout();
    AddLoginStartItem();
    AddOfficerMenu(); // whose enterprises the level counts, before it is first evaluated
    AddHistoryItems();
    FollowOtherOfficers();
    BackUpRegisterToday(DefaultDatabase());
    try {
        OpenRegisterAtStart();
    } catch (const EDatabaseError &error) {
        if (!RegisterAway(error)) throw;
        WaitForRegister(error);
    }
}

void TForm1::OpenRegisterAtStart() {
    bool refused = false;
    try {
        RefreshDayCounts();
    } catch (const EDatabaseError &error) {
        // A register that cannot be written now can still be read: said once, start-up goes on.
        if (!RegisterRefusesWrites(error)) throw;
        ShowMessage(StartUpRefusalText(error));
        refused = true;
    }
    try {
        if (TrayIcon) {
            RefreshAlertLevel(); // the icon shown while a long refresh ran
        } else {
            TrayIcon = new TIcon;
            EvaluateAlertLevel();
            AddTrayIcon(TrayData);
        }
        ReloadListing(TListing::Ordered);
        TellIfHistoryOff(*DefaultDatabase());
    } catch (const EDatabaseError &error) {
        // Held so that not even reading gets through: that has been said already.
        if (refused && RegisterRefusesWrites(error)) throw EAbort();
        throw;
    }
}
