#pragma once

#include "db/database.h"
#include "db/variant.h"

#include <QDateTime>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The register's history as the officer and an audit read it: entries of `dat_history`, and
// nothing else of the register.

// The columns of `dat` an entry keeps old and new values of, in the table's order.
inline constexpr int kHistoryValueCount = 7;
inline constexpr std::array<const char *, kHistoryValueCount> kHistoryValueColumns = {
    "qysh", "qymc", "frxm", "lxdh", "gmrq", "gmts", "glry"};
inline constexpr int kHistoryDateColumn = 4; // gmrq
inline constexpr int kHistoryCountColumn = 5; // gmts

struct HistoryEntry {
    qint64 id = 0;
    QDateTime at; // invalid when the register's clock said nothing readable
    QString who;
    QString via;  // entry, grid, import, undo, other
    qint64 op = 0; // one save's or import's entries share it
    QString kind; // insert, update, delete
    qint64 rowKey = 0;
    QString qysh; // the row's tax number when it was written
    std::array<Variant, kHistoryValueCount> oldValues, newValues;

    // Whether the entry tells of a change of the column: its old and new values differ.
    bool Changed(int column) const;
};

// Which entries to read.
struct HistoryFilter {
    std::optional<qint64> rowKey; // the entries of this row
    QString taxNo;                // and (or alone) those of this tax number, letter case ignored
    bool newestFirst = false;
};

// Whether two values of a column are the same (both none, or equal; dates by their day).
bool SameHistoryValue(const Variant &a, const Variant &b);

// Whether the register holds a whole history this program can read (kept now or not).
bool HistoryReadable(TDatabase &database);

// Calls `each` for every entry the filter takes, in the order it asks for; throws EDatabaseError.
void ForEachHistoryEntry(TDatabase &database, const HistoryFilter &filter,
                         const std::function<void(const HistoryEntry &)> &each);
std::vector<HistoryEntry> ReadHistory(TDatabase &database, const HistoryFilter &filter);

// The entries of one operation, oldest first.
std::vector<HistoryEntry> ReadOperation(TDatabase &database, qint64 op);

// The entries after `afterId` of one row, oldest first.
std::vector<HistoryEntry> ReadLaterEntries(TDatabase &database, qint64 rowKey, qint64 afterId);

// Texts the officer reads: the column's title as the grid shows it, the kind of change, what
// it came by, and a value (a date in the short date format, the empty text for none).
QString HistoryColumnTitle(int column);
QString HistoryKindText(const QString &kind);
QString HistoryViaText(const QString &via);
QString HistoryValueText(int column, const Variant &value);
// The same where it stands beside another value: none is said to be empty.
QString HistoryValueShown(int column, const Variant &value);
// When, in the desk's local time, to the second.
QString HistoryTimeText(const QDateTime &at);
