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
// As the entry row's lookup: the first row whose tax number matches, letter case ignored, with
// what it holds, so that a row the file would not change is left unwritten.
constexpr char kLookup[] =
    "select rowid,qymc,frxm,lxdh,gmrq,gmts,glry,qysh from dat where qysh=:qysh collate nocase limit 1";
enum LookupColumn { kRow, kQymc, kFrxm, kLxdh, kGmrq, kGmts, kGlry, kQysh };
// An empty value of the file binds as NULL and leaves the register's value. The stored tax
// number keeps its spelling. The purchase date is compared with the row as the statement finds
// it, so that a later date another program saved meanwhile is never moved back.
constexpr char kUpdate[] =
    "update dat set qymc=coalesce(:qymc,qymc),frxm=coalesce(:frxm,frxm),lxdh=coalesce(:lxdh,lxdh),"
    "gmrq=case when gmrq is null or gmrq<:gmrq then :gmrq1 else gmrq end,"
    "gmts=(case when gmrq is null or gmrq<:gmrq2 then :gmrq3 else gmrq end-:today)*-1,"
    "glry=coalesce(:glry,glry) where rowid=:row";

Variant DayOrNull(std::optional<qint64> day) {
    return day ? Variant(TDateTime(double(*day))) : Variant();
}

QString StoredText(const TBulkStatement &lookup, int column) {
    const Variant stored = lookup.Value(column, TFieldType::ftString);
    const QString *text = std::get_if<QString>(&stored);
    return text ? *text : QString();
}

} // namespace

RegisterWrite::RegisterWrite(TDatabase &database, qint64 today)
    : today_(today), keyed_(database.HasCaseBlindUniqueKey(QStringLiteral("dat"), QStringLiteral("qysh"))),
      lookup_(database, QString::fromLatin1(kLookup), TStatementKind::Read),
      update_(database, QString::fromLatin1(kUpdate)), batch_(database, keyed_, today) {
    TBulkStatement widths(database, QString::fromLatin1(kWidths), TStatementKind::Read);
    for (int i = 0; i < int(std::size(kTextColumns)); ++i)
        width_[int(kTextColumns[i])] = widths.ColumnSize(i);
    TBulkStatement leadingZero(database, QString::fromLatin1(kAnyLeadingZero), TStatementKind::Read);
    anyLeadingZero_ = leadingZero.Next();
    if (anyLeadingZero_) leadingZero.Reset();
}

std::optional<QString> RegisterWrite::StoredWithLeadingZeros(const QString &taxNo) {
    if (!anyLeadingZero_) return std::nullopt;
    const int width = width_[int(ImportColumn::Qysh)];
    const QStringList candidates = WithLeadingZeros(taxNo, width > 0 ? width : kLongestTaxNumber);
    if (candidates.isEmpty()) return std::nullopt;
    // A row that may be the one waits for its batch: the register is to hold it first.
    if (batch_.Holds(taxNo) || std::any_of(candidates.begin(), candidates.end(),
                                           [this](const QString &c) { return batch_.Holds(c); }))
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
        const QString stored = StoredText(lookup_, kQysh);
        lookup_.Reset();
        return stored;
    }
    return std::nullopt;
}

void RegisterWrite::Write(const ImportRow &row) {
    const QString &taxNo = row[ImportColumn::Qysh];
    if (taxNo.startsWith(QLatin1Char('0'))) anyLeadingZero_ = true;
    // A second row of a number goes after the first, as the file has them.
    if (batch_.Holds(taxNo)) WriteBatch();
    // A keyed register tells a known number by refusing it; otherwise it is looked up first.
    if (keyed_ || !Merge(row)) batch_.Add(row);
    if (batch_.Full()) WriteBatch();
}

void RegisterWrite::Finish() {
    WriteBatch();
}

void RegisterWrite::WriteBatch() {
    const qint64 held = batch_.Size();
    const std::vector<ImportRow> known = batch_.Write();
    counts_.added += held - qint64(known.size());
    for (const ImportRow &row : known)
        if (!Merge(row)) ++counts_.unchanged; // refused, yet not found: nothing was written
}

bool RegisterWrite::Merge(const ImportRow &given) {
    lookup_.Bind(0, given[ImportColumn::Qysh]);
    if (!lookup_.Next()) return false;
    const Variant rowid = lookup_.Value(kRow, TFieldType::ftInteger);
    ImportRow row = given;
    // A telephone a spreadsheet took for a number lost its leading zeros: the stored one stands.
    if (LostLeadingZeros(row[ImportColumn::Lxdh], StoredText(lookup_, kLxdh))) row[ImportColumn::Lxdh].clear();
    const bool same = Unchanged(row);
    lookup_.Reset();
    if (same) {
        ++counts_.unchanged;
        return true;
    }
    update_.Bind(0, TextOrNull(row[ImportColumn::Qymc]));
    update_.Bind(1, TextOrNull(row[ImportColumn::Frxm]));
    update_.Bind(2, TextOrNull(row[ImportColumn::Lxdh]));
    for (int i = 3; i <= 6; ++i)
        update_.Bind(i, DayOrNull(row.day));
    update_.Bind(7, Variant(TDateTime(double(today_))));
    update_.Bind(8, TextOrNull(row[ImportColumn::Glry]));
    update_.Bind(9, rowid);
    update_.Run();
    ++counts_.updated;
    return true;
}

// Whether the row the lookup stands on holds already what the file would make of it: each
// non-empty text, the later of the two dates and the day count from it.
bool RegisterWrite::Unchanged(const ImportRow &row) const {
    constexpr std::pair<ImportColumn, int> kStoredTexts[] = {
        {ImportColumn::Qymc, kQymc}, {ImportColumn::Frxm, kFrxm}, {ImportColumn::Lxdh, kLxdh}, {ImportColumn::Glry, kGlry}};
    for (const auto &[column, at] : kStoredTexts) {
        const QString &value = row[column];
        if (value.isEmpty()) continue;
        const Variant stored = lookup_.Value(at, TFieldType::ftString);
        const QString *storedText = std::get_if<QString>(&stored);
        if (!storedText || *storedText != value) return false;
    }
    const Variant storedDate = lookup_.Value(kGmrq, TFieldType::ftDate);
    std::optional<qint64> storedDay;
    if (const auto *date = std::get_if<TDateTime>(&storedDate)) storedDay = qint64(date->Value);
    if (row.day && (!storedDay || *storedDay < *row.day)) return false;
    const Variant storedCount = lookup_.Value(kGmts, TFieldType::ftInteger);
    const std::optional<qint64> count = storedDay ? std::optional(today_ - *storedDay) : std::nullopt;
    const auto *storedCountValue = std::get_if<qint64>(&storedCount);
    return count ? storedCountValue && *storedCountValue == *count : !storedCountValue;
}
