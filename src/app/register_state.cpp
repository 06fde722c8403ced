#include "app/register_state.h"

#include "db/database.h"

#include <utility>

namespace {
// More rows than a screen shows are cheaper read whole than placed one by one.
constexpr size_t kRowsPlacedOneByOne = 32;
// A listing read whole again at most this often while many rows keep changing.
constexpr qint64 kWholeListingEveryMs = 2000;
} // namespace

void RegisterState::DayChanged() {
    dayCountsDue_ = true;
    dayBackupDue_ = true;
    wholeListingDue_ = true;
}

void RegisterState::RefreshStarted() {
    refreshing_ = true;
    dayCountsDue_ = true; // until it gets through
}

void RegisterState::RefreshEnded(bool gotThrough) {
    refreshing_ = false;
    dayCountsDue_ = !gotThrough;
}

void RegisterState::RowsChangedElsewhere(const std::vector<qint64> &keys) {
    if (keys.empty() || changedKeys_.size() + keys.size() > kRowsPlacedOneByOne) wholeListingDue_ = true;
    if (wholeListingDue_)
        changedKeys_.clear();
    else
        changedKeys_.insert(changedKeys_.end(), keys.begin(), keys.end());
}

std::vector<qint64> RegisterState::TakeChangedRows(bool &whole) {
    whole = std::exchange(wholeListingDue_, false);
    return std::exchange(changedKeys_, {});
}

int RegisterState::WholeListingWaitMs() const {
    if (!wholeListingDue_ || !wholeListingRead_.isValid()) return 0;
    return int(qMax<qint64>(0, kWholeListingEveryMs - wholeListingRead_.elapsed()));
}

bool RegisterState::TakeDayBackup() {
    return std::exchange(dayBackupDue_, false);
}

bool RegisterState::TakeUnconfirmedSave() {
    return std::exchange(unconfirmed_, false);
}

bool RegisterState::UpkeepMayRun() const {
    if (refreshing_ || RegisterBusy()) return false;
    TDatabase *database = DefaultDatabase();
    return !database || !database->InTransaction();
}
