/*
 * Three batch statements over the register table dat, each built per row count by BatchStatements.
 * KnownRows looks a batch up by tax number, RowUpdates writes the file's values over stored rows
 * chosen by rowid, and RowInserts adds new rows. Each binds its rows in order and runs as one
 * statement. Find ties results back to rows by a place number bound with each row, while
 * RowInserts::Write ties them back by the tax numbers the insert returns.
 */
#include "transfer/known_rows.h"

#include <QSet>

namespace {

// Each row's place in the batch comes back with what the register holds, so that a stored
// row is matched to its line by the register's own comparison of tax numbers.
QString LookupText(int rows) {
    // Each value row is (place, tax number), and the join compares tax numbers with nocase.
    // Ordering by place and then rowid puts the lowest rowid of each place first.
    return QStringLiteral("select v.column1,d.rowid,d.qymc,d.frxm,d.lxdh,d.gmrq,d.gmts,d.glry from (values ") +
           RepeatedRows(QStringLiteral("(cast(? as integer),?)"), rows) +
           QStringLiteral(") as v join dat d on d.qysh=v.column2 collate nocase order by v.column1,d.rowid");
}
// These indexes follow the select list's order, so change both together.
enum LookupColumn { kPlace, kRow, kQymc, kFrxm, kLxdh, kGmrq, kGmts, kGlry };

QString UpdateText(int rows) {
    // coalesce keeps the stored text where the file's is null. gmrq takes the later of the stored
    // and the file's date, and a null file date leaves it unchanged. gmts repeats the same case
    // because every right side sees the old row, and the result is today minus the new date. For
    // example, with today 45400 and date 45390, (45390-45400)*-1 = 10. The values are rowid, qymc,
    // frxm, lxdh, gmrq, glry and today.
    return QStringLiteral(
               "update dat set qymc=coalesce(v.column2,qymc),frxm=coalesce(v.column3,frxm),"
               "lxdh=coalesce(v.column4,lxdh),"
               "gmrq=case when gmrq is null or gmrq<v.column5 then v.column5 else gmrq end,"
               "gmts=(case when gmrq is null or gmrq<v.column5 then v.column5 else gmrq end-v.column7)*-1,"
               "glry=coalesce(v.column6,glry) from (values ") +
           RepeatedRows(QStringLiteral("(cast(? as bigint),?,?,?,cast(? as date),?,cast(? as date))"), rows) +
           QStringLiteral(") as v where dat.rowid=v.column1");
}

QString InsertText(int rows, bool skipKnown) {
    return QLatin1String(skipKnown ? "insert or ignore" : "insert") +
           QStringLiteral(" into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) values ") +
           RepeatedRows(QStringLiteral("(?,?,?,?,?,?,?)"), rows) + QStringLiteral(" returning qysh");
}

// A null or other non-text value reads as an empty string.
QString Text(const TBulkStatement &statement, int column) {
    const Variant value = statement.Value(column, TFieldType::ftString);
    const QString *text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

// A date gives its value cut to a whole number, an integer gives itself, and anything else gives
// nothing.
std::optional<qint64> Whole(const TBulkStatement &statement, int column, TFieldType type) {
    const Variant value = statement.Value(column, type);
    if (const auto *date = std::get_if<TDateTime>(&value)) return qint64(date->Value);
    if (const auto *whole = std::get_if<qint64>(&value)) return *whole;
    return std::nullopt;
}

} // namespace

KnownRows::KnownRows(TDatabase &database) : lookup_(database, LookupText, TStatementKind::Read) {}

std::vector<std::optional<StoredRow>> KnownRows::Find(const std::vector<ImportRow> &rows) {
    std::vector<std::optional<StoredRow>> found(rows.size());
    if (rows.empty()) return found;
    TBulkStatement &lookup = lookup_.For(int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Parameters come in pairs: place i at 2i, its tax number at 2i+1.
        lookup.Bind(int(2 * i), qint64(i));
        lookup.Bind(int(2 * i + 1), rows[i][ImportColumn::Qysh]);
    }
    while (lookup.Next()) {
        const std::optional<qint64> place = Whole(lookup, kPlace, TFieldType::ftInteger);
        // A repeated place means a later stored row of the same number, which is dropped so the
        // first written wins. A place out of range is passed over too.
        if (!place || *place < 0 || *place >= qint64(rows.size()) || found[size_t(*place)]) continue;
        StoredRow &stored = found[size_t(*place)].emplace();
        stored.rowid = Whole(lookup, kRow, TFieldType::ftInteger).value_or(0);
        stored.qymc = Text(lookup, kQymc);
        stored.frxm = Text(lookup, kFrxm);
        stored.lxdh = Text(lookup, kLxdh);
        stored.glry = Text(lookup, kGlry);
        stored.day = Whole(lookup, kGmrq, TFieldType::ftDate);
        stored.count = Whole(lookup, kGmts, TFieldType::ftInteger);
    }
    return found;
}

RowUpdates::RowUpdates(TDatabase &database, qint64 today)
    : today_(today), update_(database, UpdateText, TStatementKind::Write) {}

// Seven parameters per update, in the order of the values tuple that UpdateText reads.
void RowUpdates::Write(const std::vector<Update> &updates) {
    if (updates.empty()) return;
    TBulkStatement &update = update_.For(int(updates.size()));
    int at = 0;
    for (const auto &[rowid, row] : updates) {
        update.Bind(at++, rowid);
        update.Bind(at++, TextOrNull(row[ImportColumn::Qymc]));
        update.Bind(at++, TextOrNull(row[ImportColumn::Frxm]));
        update.Bind(at++, TextOrNull(row[ImportColumn::Lxdh]));
        update.Bind(at++, DayOrNull(row.day));
        update.Bind(at++, TextOrNull(row[ImportColumn::Glry]));
        // Today is bound as a TDateTime, to match the cast(? as date) of the seventh value column
        // from which gmts is reckoned.
        update.Bind(at++, TDateTime(double(today_)));
    }
    update.Run();
}

RowInserts::RowInserts(TDatabase &database, bool skipKnown, qint64 today)
    : today_(today),
      insert_(database, [skipKnown](int rows) { return InsertText(rows, skipKnown); }, TStatementKind::Write) {}

std::vector<ImportRow> RowInserts::Write(const std::vector<ImportRow> &rows) {
    std::vector<ImportRow> refused;
    if (rows.empty()) return refused;
    TBulkStatement &insert = insert_.For(int(rows.size()));
    int at = 0;
    for (const ImportRow &row : rows) {
        insert.Bind(at++, row[ImportColumn::Qysh]);
        insert.Bind(at++, TextOrNull(row[ImportColumn::Qymc]));
        insert.Bind(at++, TextOrNull(row[ImportColumn::Frxm]));
        insert.Bind(at++, TextOrNull(row[ImportColumn::Lxdh]));
        insert.Bind(at++, DayOrNull(row.day));
        // The day count is today minus the purchase day, or null without a date.
        insert.Bind(at++, row.day ? Variant(today_ - *row.day) : Variant());
        insert.Bind(at++, TextOrNull(row[ImportColumn::Glry]));
    }
    // The written rows come back with their tax numbers as given: no two of a batch are alike.
    QSet<QString> written;
    while (insert.Next())
        written.insert(Text(insert, 0));
    for (const ImportRow &row : rows)
        if (!written.contains(row[ImportColumn::Qysh])) refused.push_back(row);
    return refused;
}
