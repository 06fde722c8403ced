// A server register away at start, or when a refresh or the listing needed it: the program
// keeps its place in the tray and catches up at the officer's next action, never on a
// register of its own instead.
#include "app/Unit1.h"
#include "db/database.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "ui/write_refusals.h"

#include <cstdio>

namespace {
// The officer reads the cause in the program's words; the engine's own go to standard error.
void SayRegisterAway(const EDatabaseError &error) {
    std::fprintf(stderr, "ruvo: %s\n", qUtf8Printable(error.Message()));
    ShowMessage(RegisterAwayText(error, DefaultDatabase()->Describe()));
}
// A file register another program holds: said in the program's words, as a refused save is.
void SayRegisterHeld(const EDatabaseError &error) {
    std::fprintf(stderr, "ruvo: %s\n", qUtf8Printable(error.Message()));
    ShowMessage(RegisterHeldText());
}
} // namespace

// Whatever action met the server away, and wherever it was not caught on the way, the officer
// is told in the program's words, the grid keeps its rows and the next action catches up.
void TForm1::CatchRegisterAway() {
    Application->OnException = [this](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError &error) {
            if (error.Cause() == TDbErrorCause::Locked) return SayRegisterHeld(error);
            if (!RegisterAway(error)) return Application->ShowException(failure);
            SayRegisterAway(error);
            ShowRegisterAway();
        } catch (...) {
            Application->ShowException(failure);
        }
    };
}

void TForm1::WaitForRegister(const EDatabaseError &error) {
    SayRegisterAway(error);
    ShowRegisterAway();
    if (AlertLevel != 0) return; // the level was found, and its icon added, before the register went
    // The way back to the window, with the picture of a register with nothing due: the level
    // stays unknown (0), so the first level found replaces it.
    if (!TrayIcon) TrayIcon = new TIcon;
    TrayIcon->Assign(Image2->Picture());
    AddTrayIcon(TrayData);
}

// Runs first in the officer's actions. Still away: said again, and the action goes no further.
// A listing still open keeps the officer's pending edit: only a closed one is opened.
void TForm1::RetryAwaitedRegister() {
    if (!Register.Away()) return;
    try {
        CatchUpDayCounts(); // day counts that could not be refreshed come first
        RefreshAlertLevel();
        if (!Query1->Active())
            ReloadListing(BrowseMode == 0 ? TListing::Unordered : TListing::Ordered);
        else if (Query1->State() == TDataSetState::dsBrowse)
            ReopenListingInPlace(); // the rows kept on screen meanwhile may be old
    } catch (const EDatabaseError &error) {
        if (!RegisterAway(error)) throw;
        SayRegisterAway(error);
        throw EAbort();
    }
    Register.CameBack();
    ShowRegisterBack();
}
