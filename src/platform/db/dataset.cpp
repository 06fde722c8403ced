/*
 * Implements the data set as a cursor over the row source that a subclass's OpenSource supplies.
 * Open builds one TField per source column, and from then on moves, edits and posts work on the
 * Impl's state, current position and edit buffer. Most moves run AskBeforeScroll first, which
 * fires BeforeScroll and settles a pending row. They then call MoveTo, which resets EOF/BOF and
 * tells observers, and finally fire AfterScroll. Edits copy a row into the buffer, and Post writes
 * it through the source inside the OnPostError retry loop.
 */
#include "db/dataset_impl.h"
#include "sysutils/moments.h"

#include <algorithm>

using State = TDataSetState;

namespace {
// [[noreturn]] lets callers such as the base OpenSource end without a return statement.
[[noreturn]] void Fail(const char *message) {
    throw EDatabaseError(QString::fromLatin1(message));
}
} // namespace

// --- Impl

int TDataSet::Impl::CurrentIndex() const {
    if (state == State::dsInactive) return -1;
    // The pending new row is displayed after the listing, so with 5 rows its index is 5.
    if (state == State::dsInsert) return RowCount();
    return current;
}

Variant TDataSet::Impl::ActiveValue(int column) const {
    // A live ActiveRecordScope's drawn row takes precedence over the current one, so a grid
    // drawing row 3 reads row 3.
    const int index = drawnIndex >= 0 ? drawnIndex : CurrentIndex();
    if (index < 0 || !source) return {};
    // The pending row's values come from the buffer rather than the source: the inserted row at
    // index RowCount(), or the edited row at current.
    if ((state == State::dsInsert && index == RowCount()) || (state == State::dsEdit && index == current))
        return buffer.at(size_t(column));
    // Outside insert mode an index at or past RowCount has no row, so it reads as an empty value.
    if (index >= RowCount()) return {};
    return source->ReadRow(index).at(size_t(column));
}

// --- opening

TDataSet::TDataSet() : d(std::make_unique<Impl>()) {}
TDataSet::~TDataSet() = default;

std::unique_ptr<db_detail::RowSource> TDataSet::OpenSource() {
    // The base class has no rows to give: Open on a data set that does not override this throws,
    // and it stays inactive.
    Fail("Missing data provider or data packet");
}

db_detail::RowSource *TDataSet::Source() const {
    return d->source.get();
}

void TDataSet::Open() {
    // Opening an already active data set does nothing.
    if (d->state != State::dsInactive) return;
    // The source is obtained before any state changes, so a throwing OpenSource leaves the old
    // fields and state as they were.
    std::unique_ptr<db_detail::RowSource> source = OpenSource();
    d->fields.clear();
    const auto &columns = source->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        d->fields.push_back(
            std::make_unique<TField>(this, int(i), columns[i].name, columns[i].type, columns[i].size));
    d->source = std::move(source);
    d->state = State::dsBrowse;
    // RowCount reads d->source, so this must come after the move above: 0 for a non-empty listing,
    // -1 for an empty one.
    d->current = d->RowCount() > 0 ? 0 : -1;
    // Standing on the first row is not yet BOF: the first attempt past it still scrolls.
    d->bof = d->eof = d->RowCount() == 0;
    d->modified = false;
    Notify(&TDataSetObserver::StateChanged);
    Notify(&TDataSetObserver::DataSetChanged);
    // BeforeScroll is never fired on opening; AfterScroll fires only when there is a row to stand
    // on.
    if (d->RowCount() > 0) FireAfterScroll();
}

void TDataSet::Close() {
    if (d->state == State::dsInactive) return;
    d->state = State::dsInactive;
    // A pending edit or insert is dropped here without UpdateData, Post or Cancel.
    d->source.reset();
    d->fields.clear();
    d->buffer.clear();
    d->changed.clear();
    d->modified = false;
    d->current = -1;
    d->eof = d->bof = true;
    Notify(&TDataSetObserver::StateChanged);
    Notify(&TDataSetObserver::DataSetChanged);
}

bool TDataSet::Active() const {
    return d->state != State::dsInactive;
}
TDataSetState TDataSet::State() const {
    return d->state;
}

// --- rows

int TDataSet::RecordCount() const {
    return d->RowCount();
}

quint64 TDataSet::RowsRead() const {
    return d->source ? d->source->RowsFetched() : 0;
}

int TDataSet::RecNo() const {
    // A pending new row has no listing position, so RecNo reads 0 while inserting.
    if (d->state == State::dsInactive || d->state == State::dsInsert || d->current < 0) return 0;
    return d->current + 1;
}

void TDataSet::SetRecNo(int recNo) {
    // Settling the pending row first makes the comparison below run against the browse position.
    CheckBrowseMode();
    if (recNo == RecNo()) return;
    // BeforeScroll fires before the range check: with 3 rows, SetRecNo(5) fires BeforeScroll, then
    // neither moves nor fires AfterScroll.
    if (!AskBeforeScroll() || recNo < 1 || recNo > d->RowCount()) return;
    MoveTo(recNo - 1);
    FireAfterScroll();
}

bool TDataSet::Eof() const {
    return d->eof;
}
bool TDataSet::Bof() const {
    return d->bof;
}

// --- moves

void TDataSet::First() {
    CheckBrowseMode();
    if (!AskBeforeScroll()) return;
    // An empty listing moves to -1; Last gets the same result from RowCount() - 1.
    MoveTo(d->RowCount() > 0 ? 0 : -1);
    FireAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    if (!AskBeforeScroll()) return;
    MoveTo(d->RowCount() - 1);
    FireAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (!AskBeforeScroll()) return 0;
    // Only a move away from an edge not yet reached goes on; a distance of 0 returns 0 after
    // BeforeScroll has fired.
    if (!((distance > 0 && !d->eof) || (distance < 0 && !d->bof))) return 0;
    const int from = d->current;
    // With 5 rows, at index 3, MoveBy(4) clamps 7 to 4 and moves 1. Because 1 < 4, the check below
    // sets EOF.
    const int to = d->RowCount() == 0 ? -1 : std::clamp(from + distance, 0, d->RowCount() - 1);
    MoveTo(to);
    const int moved = to - from;
    // The first attempt past an edge still counts as a move: it sets EOF or BOF.
    if (distance > 0 && moved < distance) d->eof = true;
    if (distance < 0 && moved > distance) d->bof = true;
    FireAfterScroll();
    return moved;
}

bool TDataSet::Locate(const QString &keyField, const Variant &keyValue, TLocateOptions options) {
    CheckActive();
    // BeforeScroll fires without AskBeforeScroll's check. If the handler closed the data set,
    // CheckBrowseMode's CheckActive throws.
    FireBeforeScroll();
    CheckBrowseMode();
    // An unknown field name throws EDatabaseError before the search.
    const int column = FieldByName(keyField)->Index();
    const int found = d->source->Find(column, keyValue, options.Contains(loCaseInsensitive),
                                      options.Contains(loPartialKey));
    // Not found: the cursor stays put and AfterScroll is not fired, though BeforeScroll was.
    if (found < 0) return false;
    MoveTo(found);
    FireAfterScroll();
    return true;
}

std::optional<qint64> TDataSet::RowKey() const {
    // A pending new row or an empty listing has no key.
    if (!d->source || d->state == TDataSetState::dsInsert || d->current < 0) return std::nullopt;
    return d->source->KeyAt(d->current);
}

bool TDataSet::LocateKey(qint64 key) {
    CheckActive();
    FireBeforeScroll();
    CheckBrowseMode();
    const int found = d->source->PositionOfKey(key);
    if (found < 0) return false;
    MoveTo(found);
    FireAfterScroll();
    return true;
}

// --- editing

void TDataSet::Edit() {
    CheckActive();
    // Calling Edit while a row is already pending keeps that row as it is.
    if (d->Editing()) return;
    // On an empty listing, Edit starts an insert instead.
    if (d->RowCount() == 0) {
        StartInsert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    if (d->current < 0) return;
    d->buffer = d->source->ReadRow(d->current);
    d->original = d->buffer;
    // Every column starts as unchanged; Update later receives this mask.
    d->changed.assign(d->buffer.size(), false);
    d->modified = false;
    d->state = State::dsEdit;
    Notify(&TDataSetObserver::StateChanged);
}

void TDataSet::Append() {
    CheckActive();
    StartInsert();
}

void TDataSet::StartInsert() {
    CheckBrowseMode();
    CheckCanModify();
    // The handler may veto, or may leave the data set inactive; either stops the insert.
    if (!AskBeforeScroll()) return;
    // Remembered so that Cancel can return to the row the insert started from.
    d->currentBeforeInsert = d->current;
    // One empty Variant per field.
    d->buffer.assign(d->fields.size(), Variant());
    d->original = d->buffer;
    d->changed.assign(d->fields.size(), false);
    d->modified = false;
    d->state = State::dsInsert;
    d->eof = d->bof = false;
    Notify(&TDataSetObserver::StateChanged);
    Notify(&TDataSetObserver::DataSetChanged);
    FireAfterScroll();
}

void TDataSet::Post() {
    CheckActive();
    // Editors write their pending text into the fields first; this may throw, and it may end the
    // edit.
    UpdateObservers();
    if (!d->Editing()) return;
    // Each EDatabaseError goes to OnPostError with the action preset to daFail. daFail rethrows
    // the original error, daAbort throws EAbort, and daRetry writes again.
    for (;;) {
        try {
            WriteRow();
            break;
        } catch (EDatabaseError &error) {
            TDataAction action = TDataAction::daFail;
            if (auto handler = OnPostError) handler(this, error, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) throw EAbort();
            // The handler posted or cancelled the row itself, so EndPost is skipped.
            if (!d->Editing()) return; // the handler settled the row itself
        }
    }
    EndPost();
}

void TDataSet::EndPost() {
    LogMoment("posted");
    d->state = State::dsBrowse;
    d->buffer.clear();
    d->changed.clear();
    d->modified = false;
    Notify(&TDataSetObserver::StateChanged);
    Notify(&TDataSetObserver::DataSetChanged);
}

bool TDataSet::EndEditIfStored() {
    // Only an edit can be checked this way: the row is read again at the current position.
    if (d->state != State::dsEdit) return false; // an inserted row has no key to look it up by
    const std::optional<db_detail::Row> stored = d->source->StoredRow(d->current);
    if (!stored) return false;
    for (size_t c = 0; c < d->changed.size(); ++c)
        if (d->changed[c] && !(stored->at(c) == d->buffer[c])) return false;
    EndPost();
    return true;
}

void TDataSet::WriteRow() {
    if (d->state == State::dsEdit) {
        d->source->Update(d->current, d->buffer, d->changed);
    } else {
        // Insert returns the new row's listing position, which becomes the current row.
        d->current = d->source->Insert(d->buffer);
    }
}

void TDataSet::Cancel() {
    // Cancelling an edit keeps the current row and fires no scroll events; in browse or inactive
    // state, Cancel does nothing.
    if (d->state == State::dsEdit) {
        d->state = State::dsBrowse;
        d->buffer.clear();
        d->modified = false;
        Notify(&TDataSetObserver::StateChanged);
        Notify(&TDataSetObserver::RecordChanged);
    } else if (d->state == State::dsInsert) {
        // Leaving a new row counts as a scroll. If the handler already posted it or closed the
        // data set, nothing more is done.
        FireBeforeScroll();
        if (d->state != State::dsInsert) return;
        d->state = State::dsBrowse;
        d->buffer.clear();
        d->modified = false;
        const int back = d->currentBeforeInsert;
        // An insert begun on row 2 of 5 returns to 2. A remembered position of -1, or one no
        // longer in the listing, goes to the last row, or to -1 when empty.
        d->current = back >= 0 && back < d->RowCount() ? back : d->RowCount() - 1;
        d->eof = d->RowCount() == 0;
        d->bof = d->RowCount() == 0;
        Notify(&TDataSetObserver::StateChanged);
        Notify(&TDataSetObserver::DataSetChanged);
        FireAfterScroll();
    }
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting the pending new row only cancels it.
    if (d->state == State::dsInsert) {
        Cancel();
        return;
    }
    // An empty listing throws before the read-only check.
    if (d->RowCount() == 0) Fail("Cannot perform this operation on an empty dataset");
    CheckCanModify();
    if (d->state == State::dsEdit) Cancel(); // the row goes: its pending changes with it
    // The handler may veto the delete, or leave the data set not in browse state.
    if (!AskBeforeScroll() || d->current < 0) return;
    d->source->Delete(d->current);
    d->state = State::dsBrowse;
    d->buffer.clear();
    d->modified = false;
    // The position stays and now holds the next row. With 3 rows at index 2, after the delete
    // min(2, 1) = 1; an empty listing gives -1.
    d->current = std::min(d->current, d->RowCount() - 1);
    d->eof = d->bof = d->RowCount() == 0;
    Notify(&TDataSetObserver::StateChanged);
    Notify(&TDataSetObserver::DataSetChanged);
    FireAfterScroll();
}

bool TDataSet::RefreshRows(const std::vector<qint64> &keys) {
    if (d->state != State::dsBrowse) return false;
    // The source gives the current row's new position, or nothing when it cannot refresh, in which
    // case the data set is left untouched.
    const std::optional<int> current = d->source->Refresh(keys, d->current);
    if (!current) return false;
    d->current = d->RowCount() > 0 ? std::clamp(*current, 0, d->RowCount() - 1) : -1;
    // EOF and BOF are changed only when the listing became empty.
    if (d->RowCount() == 0) d->eof = d->bof = true;
    Notify(&TDataSetObserver::DataSetChanged);
    return true;
}

bool TDataSet::Modified() const {
    return d->modified;
}

bool TDataSet::CanModify() const {
    return d->source && d->source->CanModify();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Editors write their text first, so edits still in a control count toward modified.
    UpdateObservers();
    if (!d->Editing()) return;
    // An unmodified new row is cancelled, which fires both scroll events.
    if (d->modified)
        Post();
    else
        Cancel();
}

// --- fields

int TDataSet::FieldCount() const {
    return int(d->fields.size());
}

TField *TDataSet::Fields(int index) const {
    return d->fields.at(size_t(index)).get();
}

TField *TDataSet::FindField(const QString &name) const {
    // Linear search; with duplicate names the first field wins.
    for (const auto &field : d->fields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0) return field.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const {
    if (TField *field = FindField(name)) return field;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

TDataSet::FieldValueRef &TDataSet::FieldValueRef::operator=(const Variant &value) {
    // The field is looked up by name on each access, so an unknown name throws here.
    ds_->FieldByName(name_)->SetValue(value);
    return *this;
}

TDataSet::FieldValueRef::operator Variant() const {
    return ds_->FieldByName(name_)->Value();
}

QString TDataSet::FieldValueRef::AsText() const {
    const TField *field = ds_->FieldByName(name_);
    // An empty value is an error rather than an empty string.
    if (field->IsNull())
        throw EConvertError(QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    return field->AsString();
}

// --- observers and display

void TDataSet::AddObserver(TDataSetObserver *observer) {
    // Adding an observer twice keeps one entry.
    if (std::find(d->observers.begin(), d->observers.end(), observer) == d->observers.end())
        d->observers.push_back(observer);
}

void TDataSet::RemoveObserver(TDataSetObserver *observer) {
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), observer), d->observers.end());
}

int TDataSet::DisplayRowCount() const {
    // Adds one for the pending new row.
    return d->RowCount() + (d->state == State::dsInsert ? 1 : 0);
}

int TDataSet::CurrentIndex() const {
    return d->CurrentIndex();
}

// The previous drawn row is saved, so nested scopes restore in reverse order.
TDataSet::ActiveRecordScope::ActiveRecordScope(TDataSet *ds, int index) : ds_(ds), saved_(ds->d->drawnIndex) {
    ds_->d->drawnIndex = index;
}

TDataSet::ActiveRecordScope::~ActiveRecordScope() {
    ds_->d->drawnIndex = saved_;
}

// --- helpers

void TDataSet::CheckActive() const {
    if (d->state == State::dsInactive) Fail("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) Fail("Cannot modify a read-only dataset");
}

void TDataSet::FireBeforeScroll() {
    if (auto handler = BeforeScroll) handler(this);
}

bool TDataSet::AskBeforeScroll() {
    FireBeforeScroll();
    if (d->state == State::dsInactive) return false; // the handler closed the data set
    // A row the handler left pending belongs to the row being left: settle it before moving.
    if (d->Editing()) CheckBrowseMode();
    // True only when the data set is back in browse state; callers skip the move otherwise.
    return d->state == State::dsBrowse;
}

void TDataSet::FireAfterScroll() {
    if (auto handler = AfterScroll) handler(this);
}

void TDataSet::Notify(void (TDataSetObserver::*event)()) {
    const std::vector<TDataSetObserver *> observers = d->observers; // an observer may leave meanwhile
    for (TDataSetObserver *observer : observers)
        if (std::find(d->observers.begin(), d->observers.end(), observer) != d->observers.end())
            (observer->*event)();
}

void TDataSet::UpdateObservers() {
    Notify(&TDataSetObserver::UpdateData);
}

void TDataSet::MoveTo(int position) {
    d->current = position;
    // Edges are cleared whenever the listing has rows; callers such as MoveBy set them afterwards.
    d->eof = d->bof = d->RowCount() == 0;
    Notify(&TDataSetObserver::DataSetScrolled);
}
