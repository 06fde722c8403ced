#include "app/Unit1.h"
#include "register/statements.h"
#include "ui/write_refusals.h"

namespace {

// Runs a threshold count on the scratch query, which stays open on it. 1 when some row
// passes the threshold; a count the engine cannot give (-1) is no row.
int AnyRowPast(TQuery *query, const char *count) {
    query->Close();
    query->SQL->Clear();
    query->SQL->Add(QString::fromLatin1(count));
    query->Open();
    return query->RecordCount() > 0 ? 1 : 0;
}

} // namespace

// At start-up: always a level and always a picture, whatever the level; the tray icon
// is added afterwards.
void TForm1::EvaluateAlertLevel() {
    AnyOver55 = AnyRowPast(Query2, kOver55Count);
    if (AnyOver55 == 1) {
        TrayIcon->Assign(Image4->Picture());
        AlertLevel = 3;
        return;
    }
    AnyOver50 = AnyRowPast(Query2, kOver50Count);
    if (AnyOver50 == 1) {
        TrayIcon->Assign(Image3->Picture());
        AlertLevel = 2;
    } else {
        TrayIcon->Assign(Image2->Picture());
        AlertLevel = 1;
    }
}

// After a save or a column exit: the tray icon is replaced only when the level changed.
// At levels 2 and 3 the picture is given again all the same; at level 1 it is left alone.
void TForm1::RefreshAlertLevel() {
    // Start-up may have failed at its day-count refresh: the stored counts are then an
    // earlier day's, so the refresh runs first. A start-up that failed before it made the
    // icon object works as one that failed at a count: the first level found adds the icon.
    if (DayCountsStale) {
        try {
            RefreshDayCounts();
        } catch (const EDatabaseError &error) {
            // A register that refuses writing was reported at start: the stored counts serve.
            if (!RegisterRefusesWrites(error)) throw;
        }
    }
    if (!TrayIcon) TrayIcon = new TIcon;

    bool changed = false;
    AnyOver55 = AnyRowPast(Query2, kOver55Count);
    if (AnyOver55 == 1) {
        TrayIcon->Assign(Image4->Picture());
        changed = AlertLevel != 3;
        AlertLevel = 3;
    } else {
        AnyOver50 = AnyRowPast(Query2, kOver50Count);
        if (AnyOver50 == 1) {
            TrayIcon->Assign(Image3->Picture());
            changed = AlertLevel != 2;
            AlertLevel = 2;
        } else if (AlertLevel != 1) {
            TrayIcon->Assign(Image2->Picture());
            changed = true;
            AlertLevel = 1;
        }
    }
    if (changed) ReplaceTrayIcon();
}
