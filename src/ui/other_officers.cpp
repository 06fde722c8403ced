// Another officer's change (a notice from the server), or another program's (a register file
// written by someone else), reaches this officer's listing and level by the same idle path as
// a new day. A server's notice names the rows it changed, so an idle listing reads just those
// again; a change of many rows (an import, a day-count refresh), or one that names none, as a
// file's never does, reopens it whole.
#include "app/Unit1.h"
#include "register/server_schema.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

void TForm1::FollowOtherOfficers() {
    // The register may outlive the form; a notice after the form has gone is dropped.
    DefaultDatabase()->Listen(QString::fromLatin1(kRegisterChannel),
                              [form = QPointer<TForm1>(this)](const std::vector<qint64> &keys) {
                                  if (form) form->RowsChangedElsewhere(keys);
                              });
    // Without the notices the screen no longer follows: said until the connection is back and
    // the listing read again whole.
    DefaultDatabase()->WhenConnectionLost([form = QPointer<TForm1>(this)] {
        if (form) form->ShowAwayLine();
    });
}

void TForm1::RowsChangedElsewhere(const std::vector<qint64> &keys) {
    Register.RowsChangedElsewhere(keys);
    // Read whole a moment ago: the one waiting timer brings the next reading, so that a
    // colleague's refresh in many steps is followed a few times, not once a step.
    if (const int wait = Register.WholeListingWaitMs()) {
        if (!WholeListingLater) {
            WholeListingLater = new QTimer(this);
            WholeListingLater->setSingleShot(true);
            connect(WholeListingLater, &QTimer::timeout, this, [this] { RefreshWhenIdle(); });
        }
        if (!WholeListingLater->isActive()) WholeListingLater->start(wait);
        return;
    }
    RefreshWhenIdle();
}

// The rows waiting are put in their places; false when the listing is to be reopened whole
// instead (a new day, many rows, a listing that cannot place them).
bool TForm1::FollowChangedRows() {
    bool whole = false;
    const std::vector<qint64> keys = Register.TakeChangedRows(whole);
    if (whole || keys.empty()) return false;
    if (!Query1->Active()) return true; // start-up never opened it
    // The same rows on screen, as a reopening keeps them: rows come and go above them.
    const int top = DBGrid1->verticalScrollBar()->value();
    try {
        if (!Query1->RefreshRows(keys)) return false;
    } catch (const EDatabaseError &) {
        Register.WholeListingDue(); // the rows it was to place are known no more
        throw;
    }
    DBGrid1->verticalScrollBar()->setValue(top);
    return true;
}
