// A program left running for days follows the calendar: when the date changes, the day
// counts are refreshed as at start, and the level and the listing follow them.
#include "alerts/day_change_watch.h"
#include "app/Unit1.h"
#include "ui/idle_refresh.h"

void TForm1::FollowTheCalendar() {
    if (!DayWatch) DayWatch = new DayChangeWatch([this] { DayChanged(); }, this);
    DayWatch->Start();
}

void TForm1::DayChanged() {
    Register.DayChanged();
    RefreshWhenIdle();
}
