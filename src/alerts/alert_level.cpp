#include "app/Unit1.h"
#include "register/statements.h"

namespace {

// Runs a threshold count on the scratch query, which stays open on it: the whole register's,
// or the officer's rows only. The rows past the threshold; a count the engine cannot give
// (-1) is no row.
int RowsPast(TQuery *query, const char *count, const char *officersCount, const QString &officer) {
    query->Close();
    query->SQL->Clear();
    query->SQL->Add(QString::fromLatin1(officer.isEmpty() ? count : officersCount));
    if (!officer.isEmpty()) query->Params[0].SetAsString(officer);
    query->Open();
    return qMax(query->RecordCount(), 0);
}

} // namespace

// At start-up: always a level and always a picture, whatever the level; the tray icon
// is added afterwards.
void TForm1::EvaluateAlertLevel() {
    Over55Rows = RowsPast(Query2, kOver55Count, kOfficerOver55Count, OfficerName);
    AnyOver55 = Over55Rows > 0 ? 1 : 0;
    if (AnyOver55 == 1) {
        TrayIcon->Assign(Image4->Picture());
        AlertLevel = 3;
        CountOver50ForTheTip();
        return;
    }
    Over50Rows = RowsPast(Query2, kOver50Count, kOfficerOver50Count, OfficerName);
    AnyOver50 = Over50Rows > 0 ? 1 : 0;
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
    // Only reads: counts a refresh has not got through are the callers' to catch up first. A
    // start-up that failed before it made the icon object works as one that failed at a count:
    // the first level found adds the icon.
    if (!TrayIcon) TrayIcon = new TIcon;

    bool changed = false;
    Over55Rows = RowsPast(Query2, kOver55Count, kOfficerOver55Count, OfficerName);
    AnyOver55 = Over55Rows > 0 ? 1 : 0;
    if (AnyOver55 == 1) {
        TrayIcon->Assign(Image4->Picture());
        changed = AlertLevel != 3;
        AlertLevel = 3;
        CountOver50ForTheTip();
    } else {
        Over50Rows = RowsPast(Query2, kOver50Count, kOfficerOver50Count, OfficerName);
        AnyOver50 = Over50Rows > 0 ? 1 : 0;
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
    if (changed)
        ReplaceTrayIcon();
    else
        ShowTrayTip();
}

// The level needs no over-50 count once a row is past 55 days; the tooltip tells it all the
// same. Counted beside the scratch query, which stays on the over-55 count as the level left it.
void TForm1::CountOver50ForTheTip() {
    TQuery count;
    Over50Rows = RowsPast(&count, kOver50Count, kOfficerOver50Count, OfficerName);
}
