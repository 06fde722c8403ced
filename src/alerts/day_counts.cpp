// Every row's day count from the register's date. On a server register that is the server's
// date (in the desk's time zone), so that every desk of an office counts from the same day and
// none whose clock is off rewrites the office's counts from its own. The refresh writes in
// short steps there; while it runs the tooltip says so, and the level and the listing follow
// its end.
#include "app/Unit1.h"
#include "db/database.h"
#include "db/stepped_update.h"
#include "forms/dialogs.h"
#include "history/history_retention.h"
#include "register/history_days.h"
#include "register/statements.h"
#include "sysutils/datetime.h"
#include "ui/idle_refresh.h"
#include "ui/write_refusals.h"

#include <QTimer>

#include <cstdlib>

namespace {
// A desk clock this far from the register's is off, not merely drifting.
constexpr qint64 kClockOffSecs = 3 * 60;

// A desk whose clock is off takes its dates from the register's clock from here on (the entry
// row's and the grid's today, an import's), and says so once a run.
void FollowTheRegistersClock(const QDateTime &registerNow) {
    static bool said = false;
    const QDateTime deskNow = QDateTime::currentDateTime();
    const qint64 off = registerNow.secsTo(deskNow);
    const bool clockOff = std::llabs(off) > kClockOffSecs;
    FollowRegisterClock(clockOff ? deskNow.msecsTo(registerNow) : 0);
    if (said || !clockOff) return;
    said = true;
    const QString text =
        QStringLiteral("本机时钟与登记簿服务器相差约 %1 分钟（本机%2）。购买天数按服务器的日期 %3 "
                       "计算，本机的日期不会写入登记簿；请校准本机时钟。")
            .arg(std::llabs(off) / 60)
            .arg(off > 0 ? QStringLiteral("快") : QStringLiteral("慢"))
            .arg(DateToStr(TDateTime::FromDate(registerNow.toLocalTime().date())));
    ShowMessage(text);
}
} // namespace

void TForm1::RefreshDayCounts() {
    // Left due until it gets through, so that a later chance runs it again.
    Register.RefreshStarted();
    bool ran = false;
    try {
        const QDateTime registerNow = DefaultDatabase()->Now();
        const TDateTime today = TDateTime::FromDate(registerNow.toLocalTime().date());
        // Another officer's program refreshing the shared register now does this one's work:
        // the stored counts serve until its change notices come, and the refresh they bring
        // finds nothing left to write. Waiting for it would hold a start as long as it takes.
        TSteppedUpdate refresh(*DefaultDatabase(), QString::fromLatin1(kDayCountRefresh),
                               QString::fromLatin1(kDayCountKeys), QString::fromLatin1(kDayCountRefreshStep),
                               {today});
        ran = refresh.RunAlone([this] { ShowDayCountsRefreshing(); });
        FollowTheRegistersClock(registerNow); // said once the office's counts are written
    } catch (...) {
        Register.RefreshEnded(false);
        ShowTrayTip();
        throw;
    }
    Register.RefreshEnded(ran);
    ShowTrayTip();
    if (ran) DayCountsRefreshed();
    // What was held back while it ran follows once the handler that ran it has ended (at
    // start-up, after the level and the listing it goes on to).
    if (ListingRefresh) QTimer::singleShot(0, ListingRefresh, &IdleRefresh::TryNow);
}

// A refresh of many steps is said in the tooltip; at start-up, before the level is known, the
// icon is shown for it with the picture of nothing due, and the first level found replaces it.
void TForm1::ShowDayCountsRefreshing() {
    if (TrayIcon) return ShowTrayTip();
    TrayIcon = new TIcon;
    TrayIcon->Assign(Image2->Picture());
    AddTrayIcon(TrayData);
}

// The counts of the day are written: the history's old entries go with the old day.
void TForm1::DayCountsRefreshed() {
    DropOldHistory(*DefaultDatabase(), HistoryDays());
}

// Counts a refresh has not yet got through (another program's ran, the register refused or was
// away) are refreshed at the next moment nothing else is in hand on the connection.
void TForm1::CatchUpDayCounts() {
    if (!Register.DayCountsDue() || !Register.UpkeepMayRun()) return;
    try {
        RefreshDayCounts();
    } catch (const EDatabaseError &error) {
        // A register that refuses writing was reported at start: the stored counts serve.
        if (!RegisterRefusesWrites(error)) throw;
    }
}
