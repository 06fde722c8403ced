/*
 * Undoes an officer's newest save or import using the register's history entries. RowChanges folds
 * an operation's entries, in id order, into one net change per row. StateOf then locks each row
 * and compares both the row and the history written after the change with what the change wrote.
 * UndoSave judges every row before writing any and stops at the first that cannot be undone, while
 * UndoImport writes back each row it can and reports the others. WriteBack restores old values in
 * place and PutBack inserts a deleted row again, both within one transaction under a ChangeContext
 * for ChangeVia::Undo.
 */
#include "register/change_undo.h"

#include "db/bulk_statement.h"
#include "register/history_entries.h"
#include "history/change_context.h"
#include "history/keep_history.h"
#include "register/history_officer.h"
#include "sysutils/datetime.h"
#include "sysutils/exceptions.h"

#include <QStringList>
#include <array>
#include <map>

namespace {

using Values = std::array<Variant, kHistoryValueCount>;

// One row's part of an operation: what it held before and after, and the last entry's id.
struct RowChange {
    qint64 rowKey = 0;
    // The first entry's kind, turned to "delete" when a later entry of the operation deletes the
    // row.
    QString kind;
    // before holds each column's value ahead of its first change in the operation; after is the
    // last entry's new values.
    Values before, after;
    // Marks the columns changed by any entry of the operation.
    std::array<bool, kHistoryValueCount> changed{};
    // The newest entry's id: history after it counts as a change since.
    qint64 lastId = 0;
    // The last non-empty tax number among the row's entries.
    QString taxNo;
};

std::vector<RowChange> RowChanges(const std::vector<HistoryEntry> &entries) {
    std::vector<RowChange> rows;
    // Maps a row key to its index in rows, so rows keep the order in which their first entries
    // came.
    std::map<qint64, size_t> place;
    for (const HistoryEntry &entry : entries) {
        auto [at, isNew] = place.try_emplace(entry.rowKey, rows.size());
        if (isNew) {
            rows.push_back({entry.rowKey, entry.kind, entry.oldValues, entry.newValues, {}, entry.id, entry.qysh});
        } else {
            RowChange &row = rows[at->second];
            row.after = entry.newValues;
            row.lastId = entry.id;
            if (entry.kind == QLatin1String("delete")) row.kind = entry.kind;
            if (!entry.qysh.isEmpty()) row.taxNo = entry.qysh;
        }
        RowChange &row = rows[at->second];
        for (int c = 0; c < kHistoryValueCount; ++c)
            if (entry.Changed(c)) {
                // A column first changed by a later entry takes that entry's old value: if the
                // first entry changed only the name and the second only the phone, before holds
                // the phone as the second entry found it.
                if (!row.changed[c]) row.before[c] = entry.oldValues[c];
                row.changed[c] = true;
            }
    }
    return rows;
}

// Lists the value columns in index order, so place c in a select matches Values[c].
QString ColumnList() {
    QStringList names;
    for (const char *column : kHistoryValueColumns)
        names << QLatin1String(column);
    return names.join(QLatin1Char(','));
}

// The date column reads as a date, the day count as an integer, and every other value column as
// text.
TFieldType ColumnType(int column) {
    if (column == kHistoryDateColumn) return TFieldType::ftDate;
    if (column == kHistoryCountColumn) return TFieldType::ftInteger;
    return TFieldType::ftString;
}

// The row as it stands, locked until the transaction ends; none when it is gone.
std::optional<Values> LockedRow(TDatabase &database, qint64 rowKey) {
    QString sql = QStringLiteral("select %1 from dat where rowid=:key").arg(ColumnList());
    // A file's transaction holds the whole file already.
    if (database.Kind() == TDatabase::TKind::Server) sql += QStringLiteral(" for update");
    TBulkStatement select(database, sql);
    select.Bind(0, rowKey);
    // No row with that key gives nullopt, which StateOf takes to mean the row is gone.
    if (!select.Next()) return std::nullopt;
    Values values;
    for (int c = 0; c < kHistoryValueCount; ++c)
        values[c] = select.Value(c, ColumnType(c));
    select.Reset();
    return values;
}

// The day count follows the purchase date put back, as the day's refresh would have made it.
Variant DayCountOf(const Variant &purchaseDate) {
    // Today's day number minus the purchase day, both cut to whole days: today at 45000 and
    // purchase at 44990 give 10. A value that is not a date gives an empty Variant.
    if (const auto *date = std::get_if<TDateTime>(&purchaseDate))
        return qint64(Date().Value) - qint64(date->Value);
    return {};
}

// Whether the row still holds what the change wrote, the day count aside (the day's refresh
// rewrites it and keeps no history of that).
bool HoldsWhatWasWritten(const Values &current, const RowChange &change) {
    // An inserted row must match in every column; an updated one only in the columns the change
    // touched, compared with SameHistoryValue.
    for (int c = 0; c < kHistoryValueCount; ++c) {
        if (c == kHistoryCountColumn) continue;
        const bool written = change.kind == QLatin1String("insert") || change.changed[c];
        if (written && !SameHistoryValue(current[c], change.after[c])) return false;
    }
    return true;
}

LaterChange LaterOf(const HistoryEntry &entry, const RowChange &change) {
    // deleted is true when the later entry is a delete.
    return {change.taxNo, entry.who, entry.at, entry.kind == QLatin1String("delete")};
}

// row is a copy of the row as it was deleted; only the columns the change touched take their
// earlier values, and the day count is worked out again from the restored purchase date.
void PutBack(TDatabase &database, const RowChange &change, Values row) {
    for (int c = 0; c < kHistoryValueCount; ++c)
        if (change.changed[c]) row[c] = change.before[c];
    row[kHistoryCountColumn] = DayCountOf(row[kHistoryDateColumn]);
    QStringList markers;
    for (const char *column : kHistoryValueColumns)
        markers << QLatin1Char(':') + QLatin1String(column);
    // Inserted with every value column and no rowid, so the engine gives the row a key of its own.
    TBulkStatement insert(database, QStringLiteral("insert into dat (%1) values (%2)")
                                        .arg(ColumnList(), markers.join(QLatin1Char(','))));
    for (int c = 0; c < kHistoryValueCount; ++c)
        insert.Bind(c, row[c]);
    insert.Run();
}

void WriteBack(TDatabase &database, const RowChange &change) {
    // An inserted row is undone by deleting it.
    if (change.kind == QLatin1String("insert")) {
        TBulkStatement remove(database, QStringLiteral("delete from dat where rowid=:key"));
        remove.Bind(0, change.rowKey);
        remove.Run();
        return;
    }
    QStringList sets;
    std::vector<Variant> values;
    for (int c = 0; c < kHistoryValueCount; ++c) {
        // The count column is left out here and written once below as gmts.
        if (!change.changed[c] || c == kHistoryCountColumn) continue;
        sets << QStringLiteral("%1=:%1").arg(QLatin1String(kHistoryValueColumns[c]));
        values.push_back(change.before[c]);
    }
    // A restored purchase date brings a fresh day count; a changed count alone goes back to its
    // old value.
    if (change.changed[kHistoryDateColumn] || change.changed[kHistoryCountColumn]) {
        sets << QStringLiteral("gmts=:gmts");
        values.push_back(change.changed[kHistoryDateColumn] ? DayCountOf(change.before[kHistoryDateColumn])
                                                            : change.before[kHistoryCountColumn]);
    }
    // With no column to restore, no statement runs.
    if (sets.isEmpty()) return;
    TBulkStatement update(database,
                          QStringLiteral("update dat set %1 where rowid=:key").arg(sets.join(QLatin1Char(','))));
    for (size_t i = 0; i < values.size(); ++i)
        update.Bind(int(i), values[i]);
    // Values are bound by position in the order their markers appear, so the key, last in the
    // statement, takes the next place.
    update.Bind(int(values.size()), change.rowKey);
    update.Run();
}

// What became of one row of the operation since, looked at with the row locked.
struct RowState {
    // Unchanged: the row holds what the change wrote; AlreadyUndone: this officer's undo already
    // took it back; ChangedSince: something wrote to it afterwards; Deleted: it can be put back;
    // Gone: it is missing with no history to say why.
    enum class Kind { Unchanged, AlreadyUndone, ChangedSince, Deleted, Gone } kind = Kind::Unchanged;
    LaterChange later;
    Values deletedRow; // Deleted: what the row held when it was deleted
};

// Whether the officer's undo already took the change back: the row's first change since, or a
// row put back after it was deleted (under a key of its own or the same one again, with the
// same tax number).
bool RowUndone(TDatabase &database, const RowChange &change, const std::vector<HistoryEntry> &later,
               const QString &me) {
    // When the first later entry is this officer's undo, the change is already taken back.
    if (!later.empty() && later.front().via == QLatin1String("undo") && later.front().who == me) return true;
    std::optional<qint64> deletedAt;
    // A delete in the change itself, or failing that the first later delete, marks the point a
    // put-back must come after.
    if (change.kind == QLatin1String("delete")) deletedAt = change.lastId;
    for (const HistoryEntry &entry : later)
        if (!deletedAt && entry.kind == QLatin1String("delete")) deletedAt = entry.id;
    if (!deletedAt) return false;
    // An undo insert by this officer after that delete, with the same tax number in any letter
    // case, counts as the row being put back.
    TBulkStatement putBack(database, QStringLiteral("select 1 from dat_history where via='undo' and who=:who and "
                                                    "kind='insert' and id>:after and qysh=:taxno collate nocase "
                                                    "limit 1"),
                           TStatementKind::Read);
    putBack.Bind(0, me);
    putBack.Bind(1, *deletedAt);
    putBack.Bind(2, change.taxNo);
    const bool found = putBack.Next();
    putBack.Reset();
    return found;
}

RowState StateOf(TDatabase &database, const RowChange &change, const QString &me) {
    RowState state;
    const std::optional<Values> current = LockedRow(database, change.rowKey);
    const std::vector<HistoryEntry> later = ReadLaterEntries(database, change.rowKey, change.lastId);
    // An undone change takes precedence over every other state.
    if (RowUndone(database, change, later, me)) {
        state.kind = RowState::Kind::AlreadyUndone;
        return state;
    }
    // Any later entry means a change since, except in the case below.
    if (!later.empty()) {
        const HistoryEntry &last = later.back();
        state.later = LaterOf(last, change);
        // Deleted with nothing in between: the row held what the save wrote until it went.
        if (later.size() == 1 && last.kind == QLatin1String("delete") && !current) {
            // An inserted row that was deleted since is not put back; it stays ChangedSince.
            if (HoldsWhatWasWritten(last.oldValues, change) && change.kind != QLatin1String("insert")) {
                state.kind = RowState::Kind::Deleted;
                state.deletedRow = last.oldValues;
                return state;
            }
        }
        state.kind = RowState::Kind::ChangedSince;
        return state;
    }
    // The change itself deleted the row and nothing followed, so later.who stays empty, which lets
    // UndoSave put the row back without asking.
    if (change.kind == QLatin1String("delete")) {
        // Nothing since the delete: the row is to come back as it was.
        state.kind = RowState::Kind::Deleted;
        state.deletedRow = change.before;
        return state;
    }
    // No row and no history after the change: it went without an entry, and only the tax number
    // can be told.
    if (!current) {
        state.kind = RowState::Kind::Gone;
        state.later = {change.taxNo, {}, {}, true};
        return state;
    }
    if (!HoldsWhatWasWritten(*current, change)) {
        // Changed by something that left no history: by whom and when cannot be said.
        state.kind = RowState::Kind::ChangedSince;
        // Uses the same label that HistoryViaText gives an unknown way.
        state.later = {change.taxNo, QStringLiteral("其他程序"), {}, false};
    }
    return state;
}

// The newest operation of this officer's by one of the ways.
std::optional<qint64> NewestOwn(TDatabase &database, const QString &ways, const QString &me) {
    // ways is spliced into the SQL as a list of quoted names, such as 'entry','grid'.
    TBulkStatement newest(database, QStringLiteral("select op from dat_history where who=:who and via in (%1) "
                                                   "order by id desc limit 1")
                                        .arg(ways),
                          TStatementKind::Read);
    newest.Bind(0, me);
    if (!newest.Next()) return std::nullopt;
    const Variant op = newest.Value(0, TFieldType::ftInteger);
    newest.Reset();
    // An op that does not read as an integer counts as none.
    if (const auto *number = std::get_if<qint64>(&op)) return *number;
    return std::nullopt;
}

// Whether an undo of the officer's is the first change of one of the operation's rows after it.
bool ImportUndone(TDatabase &database, qint64 op, const QString &me) {
    // For each entry of the operation, the query finds the row's very next entry and asks whether
    // it is this officer's undo; one such row is enough.
    TBulkStatement undone(
        database, QStringLiteral("select 1 from dat_history h where h.op=:op and exists (select 1 from dat_history u "
                                 "where u.row_key=h.row_key and u.via='undo' and u.who=:who and u.id=(select "
                                 "min(f.id) from dat_history f where f.row_key=h.row_key and f.id>h.id)) limit 1"),
        TStatementKind::Read);
    undone.Bind(0, op);
    undone.Bind(1, me);
    const bool found = undone.Next();
    undone.Reset();
    return found;
}

} // namespace

std::optional<qint64> UndoableSave(TDatabase &database) {
    // Without a kept history there is nothing to undo.
    if (!HistoryKept(database)) return std::nullopt;
    const QString me = HistoryOfficer(database);
    const std::optional<qint64> op = NewestOwn(database, QStringLiteral("'entry','grid'"), me);
    if (!op) return std::nullopt;
    // One row already taken back makes the whole save count as undone.
    for (const RowChange &change : RowChanges(ReadOperation(database, *op)))
        if (RowUndone(database, change, ReadLaterEntries(database, change.rowKey, change.lastId), me))
            return std::nullopt;
    return op;
}

std::optional<qint64> UndoableImport(TDatabase &database) {
    if (!HistoryKept(database)) return std::nullopt;
    const QString me = HistoryOfficer(database);
    const std::optional<qint64> op = NewestOwn(database, QStringLiteral("'import'"), me);
    // An import counts as undone as soon as any one of its rows was undone.
    if (!op || ImportUndone(database, *op, me)) return std::nullopt;
    return op;
}

QString SaveUndoPreview(TDatabase &database, qint64 op) {
    QStringList lines;
    for (const RowChange &change : RowChanges(ReadOperation(database, op))) {
        if (change.kind == QLatin1String("insert")) {
            lines << QStringLiteral("删除新增的企业 %1").arg(change.taxNo);
            continue;
        }
        if (change.kind == QLatin1String("delete")) {
            lines << QStringLiteral("恢复删除的企业 %1").arg(change.taxNo);
            continue;
        }
        lines << QStringLiteral("企业 %1：").arg(change.taxNo);
        // Each field shows its value now, then the value the undo brings back; the day count is
        // left out.
        for (int c = 0; c < kHistoryValueCount; ++c)
            if (change.changed[c] && c != kHistoryCountColumn)
                lines << QStringLiteral("　%1：%2 → %3")
                             .arg(HistoryColumnTitle(c), HistoryValueShown(c, change.after[c]),
                                  HistoryValueShown(c, change.before[c]));
    }
    return lines.join(QLatin1Char('\n'));
}

SaveUndo UndoSave(TDatabase &database, qint64 op, bool putBackDeleted) {
    SaveUndo outcome;
    const std::vector<RowChange> rows = RowChanges(ReadOperation(database, op));
    // An operation with no entries leaves the result at NothingToUndo.
    if (rows.empty()) return outcome;
    outcome.taxNo = rows.front().taxNo;
    const QString me = HistoryOfficer(database);
    try {
        TTransaction transaction(database);
        const ChangeContext context(database, ChangeVia::Undo);
        std::vector<RowState> states;
        // Every row is judged before anything is written, so each return in the loop below comes
        // with no write made.
        for (const RowChange &change : rows)
            states.push_back(StateOf(database, change, me));
        for (const RowState &state : states) {
            switch (state.kind) {
            case RowState::Kind::AlreadyUndone:
            case RowState::Kind::Gone:
                // A row already undone or missing ends the whole undo with NothingToUndo.
                return outcome; // nothing to undo
            case RowState::Kind::ChangedSince:
                outcome.result = SaveUndo::Result::ChangedSince;
                outcome.later = state.later;
                return outcome;
            // who comes from the later delete's entry; a delete by the save itself leaves it
            // empty, so that row comes back at once.
            case RowState::Kind::Deleted:
                // A row the save deleted comes back at once; one deleted since, only with leave.
                if (!putBackDeleted && !state.later.who.isEmpty()) {
                    outcome.result = SaveUndo::Result::RowDeleted;
                    outcome.later = state.later;
                    return outcome;
                }
                break;
            case RowState::Kind::Unchanged:
                break;
            }
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            // Deleted rows come back as new rows; the rest are written back in place.
            if (states[i].kind == RowState::Kind::Deleted)
                PutBack(database, rows[i], states[i].deletedRow);
            else
                WriteBack(database, rows[i]);
        }
        transaction.Commit();
    } catch (const EDatabaseError &error) {
        // A colleague's row of the same tax number since: said as such; anything else as any failure.
        if (error.Cause() != TDbErrorCause::Duplicate) throw;
        // Only a uniqueness refusal becomes Refused, carrying the engine's message; any other
        // EDatabaseError goes to the caller.
        outcome.result = SaveUndo::Result::Refused;
        outcome.problem = error.Message();
        return outcome;
    }
    outcome.result = SaveUndo::Result::Undone;
    return outcome;
}

ImportUndo UndoImport(TDatabase &database, qint64 op) {
    ImportUndo outcome;
    const std::vector<RowChange> rows = RowChanges(ReadOperation(database, op));
    const QString me = HistoryOfficer(database);
    TTransaction transaction(database);
    const ChangeContext context(database, ChangeVia::Undo);
    // Rows are judged and written one at a time, so earlier rows may already be written when a
    // later row is found changed.
    for (const RowChange &change : rows) {
        const RowState state = StateOf(database, change, me);
        switch (state.kind) {
        // Rows this officer already undid are skipped and do not clear nothingToUndo.
        case RowState::Kind::AlreadyUndone:
            continue;
        case RowState::Kind::Gone:
        case RowState::Kind::ChangedSince:
        // A deleted row is reported as kept; an import undo never puts it back.
        case RowState::Kind::Deleted:
            outcome.nothingToUndo = false;
            outcome.kept.push_back(state.later);
            continue;
        case RowState::Kind::Unchanged:
            outcome.nothingToUndo = false;
            WriteBack(database, change);
            ++outcome.undone;
        }
    }
    // Committed whatever mix of rows was written back or kept.
    transaction.Commit();
    return outcome;
}
