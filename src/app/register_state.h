#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <vector>

// The register as this program sees it, and its moves: idle, refreshing the day counts, away
// (the server does not answer) or unconfirmed (a save's answer was lost and looking told
// nothing); and what waits for the next idle moment. Each rule of the register's upkeep is one
// member here, so that the handlers ask rather than keep flags of their own.
class RegisterState {
  public:
    // A new day, or a refresh that did not get through: the counts are to be refreshed at the
    // next moment upkeep may run, and the listing read whole after it.
    void DayChanged();
    bool DayCountsDue() const { return dayCountsDue_; }
    // The new day's copy of the register, made once before that day's refresh writes.
    bool TakeDayBackup();

    // The refresh of the day counts, from its start to its end. One that did not get through
    // (another program's ran, or it failed) leaves the counts due.
    void RefreshStarted();
    void RefreshEnded(bool gotThrough);
    bool Refreshing() const { return refreshing_; }

    // Rows another program changed, waiting for an idle moment: more than a screenful, or
    // unnamed ones, are read whole instead.
    void RowsChangedElsewhere(const std::vector<qint64> &keys);
    void WholeListingDue() { wholeListingDue_ = true; }
    // The rows to put in place, or true in `whole` when the listing is to be read whole.
    std::vector<qint64> TakeChangedRows(bool &whole);
    bool ListingDue() const { return wholeListingDue_ || !changedKeys_.empty(); }
    // The listing read whole is followed at most every so often: a colleague's refresh in steps
    // changes many rows at every step. The wait before it may be read whole again; 0 for now.
    void WholeListingRead() { wholeListingRead_.start(); }
    int WholeListingWaitMs() const;

    // The server was found away; the officer's next action catches up with it.
    void WentAway() { away_ = true; }
    void CameBack() { away_ = false; }
    bool Away() const { return away_; }

    // A save whose fate was unknown: the next save reads the listing first, since the row may
    // have arrived meanwhile; taking it ends the state.
    void SaveUnknown() { unconfirmed_ = true; }
    bool TakeUnconfirmedSave();
    bool Unconfirmed() const { return unconfirmed_; }

    // The register's own upkeep (day-count refresh, recount, re-read) runs only when nothing
    // else is in hand on the connection: no statement waiting for its answer, no transaction
    // open (an import's), no refresh already running. Otherwise it waits for the next chance.
    bool UpkeepMayRun() const;

  private:
    bool dayCountsDue_ = false;
    bool dayBackupDue_ = false;
    bool refreshing_ = false;
    bool wholeListingDue_ = false;
    std::vector<qint64> changedKeys_;
    QElapsedTimer wholeListingRead_;
    bool away_ = false;
    bool unconfirmed_ = false;
};
