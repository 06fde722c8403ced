/*
 * Collects the import's new rows and writes them in one multi-row insert. Add queues a row and its
 * case-folded tax number, and Holds lets the caller keep a second row of the same number out of
 * the batch. Write binds every waiting row into a statement that is built once per row count and
 * cached. It then reads back the tax numbers the insert returned and hands back, as refused, the
 * rows missing from them. Last it empties the batch.
 */
#include "transfer/insert_batch.h"

namespace {

// Names are ours alone, never the file's: the statement is made of these and a count.
QString InsertStatement(int rows, bool skipKnown) {
    // Only with skipKnown does a repeated tax number make the database skip the row instead of
    // failing the statement, and a skipped row is absent from what "returning" gives back. For
    // example, two rows give "(?,?,?,?,?,?,?),(?,?,?,?,?,?,?)", which is 14 parameters.
    QString sql = QLatin1String(skipKnown ? "insert or ignore" : "insert") +
                  QStringLiteral(" into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) values ");
    for (int i = 0; i < rows; ++i)
        sql += i ? QStringLiteral(",(?,?,?,?,?,?,?)") : QStringLiteral("(?,?,?,?,?,?,?)");
    return sql + QStringLiteral(" returning qysh");
}

QString Key(const QString &taxNo) {
    // Case folding makes "91ab" and "91AB" the same key.
    return taxNo.toCaseFolded();
}

} // namespace

Variant TextOrNull(const QString &text) {
    return text.isEmpty() ? Variant() : Variant(text);
}

InsertBatch::InsertBatch(TDatabase &database, bool skipKnown, qint64 today)
    : database_(database), skipKnown_(skipKnown), today_(today) {
    rows_.reserve(kRows);
}

bool InsertBatch::Holds(const QString &taxNo) const {
    return keys_.contains(Key(taxNo));
}

void InsertBatch::Add(const ImportRow &row) {
    rows_.push_back(row);
    keys_.insert(Key(row[ImportColumn::Qysh]));
}

TBulkStatement &InsertBatch::StatementFor(int rows) {
    // The map's operator[] makes an empty slot for a new count, so every full batch shares one
    // statement, and each other size gets its own.
    std::unique_ptr<TBulkStatement> &statement = statements_[rows];
    if (!statement) {
        statement = std::make_unique<TBulkStatement>(database_, InsertStatement(rows, skipKnown_));
        statement->ExpectFewRows();
    }
    return *statement;
}

std::vector<ImportRow> InsertBatch::Write() {
    std::vector<ImportRow> refused;
    if (rows_.empty()) return refused;
    TBulkStatement &insert = StatementFor(int(rows_.size()));
    int at = 0;
    for (const ImportRow &row : rows_) {
        // Seven parameters per row, in the column list's order, so row k's parameters start at 7k.
        insert.Bind(at++, row[ImportColumn::Qysh]);
        insert.Bind(at++, TextOrNull(row[ImportColumn::Qymc]));
        insert.Bind(at++, TextOrNull(row[ImportColumn::Frxm]));
        insert.Bind(at++, TextOrNull(row[ImportColumn::Lxdh]));
        insert.Bind(at++, row.day ? Variant(TDateTime(double(*row.day))) : Variant());
        // The day count is today minus the purchase day, for example 45400 - 45390 = 10. Without a
        // date, both date and count are null.
        insert.Bind(at++, row.day ? Variant(today_ - *row.day) : Variant());
        insert.Bind(at++, TextOrNull(row[ImportColumn::Glry]));
    }
    // The written rows come back with their tax numbers as given: no two of a batch are alike.
    QSet<QString> written;
    while (insert.Next()) {
        const Variant taxNo = insert.Value(0, TFieldType::ftString);
        // Only text values are kept; anything else returned is passed over.
        if (const QString *text = std::get_if<QString>(&taxNo)) written.insert(*text);
    }
    for (const ImportRow &row : rows_)
        if (!written.contains(row[ImportColumn::Qysh])) refused.push_back(row);
    // The batch is emptied even when rows were refused, and those go back to the caller.
    rows_.clear();
    keys_.clear();
    return refused;
}
