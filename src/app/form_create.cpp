#include "app/Unit1.h"

// The start-up steps, in this order: the day counts first, so that everything after them
// sees today's counts; the icon object before the level gives it a picture; the tray icon
// with that picture; then the listing for the grid. A failing step ends the handler, and
// the application shows the failure; start-up goes on without the remaining steps.
void TForm1::FormCreate(TObject *) {
    FollowTheCalendar(); // from the day whose counts the refresh below computes
    FollowTheTrayHost(); // before the window is first made
    RestoreColumnLayout();
    AddLoginStartItem();
    RefreshDayCounts();
    TrayIcon = new TIcon;
    EvaluateAlertLevel();
    AddTrayIcon(TrayData);
    ReloadListing(TListing::Ordered);
}
