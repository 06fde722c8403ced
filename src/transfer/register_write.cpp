#include "transfer/register_write.h"

#include "transfer/lost_zeros.h"

#include <algorithm>

namespace {

// Text columns with their place in the width select; the date is not a text.
constexpr ImportColumn kTextColumns[] = {ImportColumn::Qysh, ImportColumn::Qymc, ImportColumn::Frxm,
                                         ImportColumn::Lxdh, ImportColumn::Glry};
constexpr char kWidths[] = "select qysh,qymc,frxm,lxdh,glry from dat";
// Whether any stored number starts with a zero, and so could have lost it on the way: seldom,
// and without one no line needs looking up for it.
constexpr char kAnyLeadingZero[] = "select 1 from dat where substr(qysh,1,1)='0' limit 1";
// The stored spelling of a number, letter case ignored.
constexpr char kLookup[] = "select qysh from dat where qysh=:qysh collate nocase limit 1";

} // namespace

RegisterWrite::RegisterWrite(TDatabase &database, qint64 today)
    : today_(today), lookup_(database, QString::fromLatin1(kLookup), TStatementKind::Read), known_(database),
      updates_(database, today),
      // A register that refuses a second row of a tax number (letter case ignored) tells so itself.
      inserts_(database, database.HasCaseBlindUniqueKey(QStringLiteral("dat"), QStringLiteral("qysh")), today) {
    TBulkStatement widths(database, QString::fromLatin1(kWidths), TStatementKind::Read);
    for (int i = 0; i < int(std::size(kTextColumns)); ++i)
        width_[int(kTextColumns[i])] = widths.ColumnSize(i);
    TBulkStatement leadingZero(database, QString::fromLatin1(kAnyLeadingZero), TStatementKind::Read);
    anyLeadingZero_ = leadingZero.Next();
    if (anyLeadingZero_) leadingZero.Reset();
    held_.reserve(kBatchRows);
}

std::optional<QString> RegisterWrite::StoredWithLeadingZeros(const QString &taxNo) {
    if (!anyLeadingZero_) return std::nullopt;
    const int width = width_[int(ImportColumn::Qysh)];
    const QStringList candidates = WithLeadingZeros(taxNo, width > 0 ? width : kLongestTaxNumber);
    if (candidates.isEmpty()) return std::nullopt;
    // A row that may be the one waits for its batch: the register is to hold it first.
    if (Holds(taxNo) ||
        std::any_of(candidates.begin(), candidates.end(), [this](const QString &c) { return Holds(c); }))
        WriteBatch();
    // The number as written, when the register knows it, is its own enterprise.
    lookup_.Bind(0, taxNo);
    if (lookup_.Next()) {
        lookup_.Reset();
        return std::nullopt;
    }
    for (const QString &candidate : candidates) {
        lookup_.Bind(0, candidate);
        if (!lookup_.Next()) continue;
        const Variant stored = lookup_.Value(0, TFieldType::ftString);
        lookup_.Reset();
        if (const QString *text = std::get_if<QString>(&stored)) return *text;
    }
    return std::nullopt;
}

void RegisterWrite::Write(const ImportRow &row) {
    const QString &taxNo = row[ImportColumn::Qysh];
    if (taxNo.startsWith(QLatin1Char('0'))) anyLeadingZero_ = true;
    const QString key = Key(taxNo);
    // A second row of a number goes after the first, as the file has them.
    if (heldKeys_.contains(key)) WriteBatch();
    held_.push_back(row);
    heldKeys_.insert(key);
    if (int(held_.size()) >= kBatchRows) WriteBatch();
}

void RegisterWrite::Finish() {
    WriteBatch();
}

void RegisterWrite::WriteBatch() {
    std::vector<ImportRow> added;
    Merge(held_, &added);
    held_.clear();
    heldKeys_.clear();
    // Another program may have written one of the numbers since the lookup: that row is merged.
    const std::vector<ImportRow> known = inserts_.Write(added);
    counts_.added += qint64(added.size() - known.size());
    Merge(known, nullptr);
}

void RegisterWrite::Merge(const std::vector<ImportRow> &rows, std::vector<ImportRow> *added) {
    const std::vector<std::optional<StoredRow>> found = known_.Find(rows);
    std::vector<RowUpdates::Update> updates;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!found[i]) {
            if (added)
                added->push_back(rows[i]);
            else
                ++counts_.unchanged; // refused as known, yet not found: nothing was written
            continue;
        }
        ImportRow row = rows[i];
        // A telephone a spreadsheet took for a number lost its leading zeros: the stored one stands.
        if (LostLeadingZeros(row[ImportColumn::Lxdh], found[i]->lxdh)) row[ImportColumn::Lxdh].clear();
        if (Unchanged(row, *found[i]))
            ++counts_.unchanged;
        else
            updates.push_back({found[i]->rowid, std::move(row)});
    }
    updates_.Write(updates);
    counts_.updated += qint64(updates.size());
}

// Whether the register holds already what the file would make of the row: each non-empty
// text, the later of the two dates and the day count from it.
bool RegisterWrite::Unchanged(const ImportRow &row, const StoredRow &stored) const {
    const std::pair<ImportColumn, const QString *> texts[] = {{ImportColumn::Qymc, &stored.qymc},
                                                              {ImportColumn::Frxm, &stored.frxm},
                                                              {ImportColumn::Lxdh, &stored.lxdh},
                                                              {ImportColumn::Glry, &stored.glry}};
    for (const auto &[column, storedText] : texts)
        if (!row[column].isEmpty() && row[column] != *storedText) return false;
    if (row.day && (!stored.day || *stored.day < *row.day)) return false;
    const std::optional<qint64> count = stored.day ? std::optional(today_ - *stored.day) : std::nullopt;
    return count == stored.count;
}
