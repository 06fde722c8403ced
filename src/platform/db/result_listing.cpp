/*
 * Serves rows of any select by wrapping its text as a subquery. The constructor trims the text,
 * prepares it once to learn its columns, and counts its rows with count(*). ReadRow fetches a
 * chunk at a time with limit and offset into the chunk cache. Find scans the whole result in
 * statement order, comparing each row's text form.
 */
#include "db/result_listing.h"

#include "db/value_conversion.h"

#include <algorithm>

namespace db_detail {

ResultListing::ResultListing(std::shared_ptr<Engine> engine, QString engineSql, std::vector<Variant> params)
    : engine_(std::move(engine)), sql_(std::move(engineSql)), params_(std::move(params)) {
    // Trailing semicolons, spaces and newlines would break the text once it is wrapped in
    // parentheses: "select a from t; \n" becomes "select a from t".
    while (sql_.endsWith(QLatin1Char(';')) || sql_.endsWith(QLatin1Char(' ')) ||
           sql_.endsWith(QLatin1Char('\n')))
        sql_.chop(1);
    {
        // Prepared only to read column descriptions, with no values bound; the block ends this
        // statement before the count is prepared.
        Statement shape = engine_->Prepare(sql_, TStatementKind::Read);
        for (int c = 0; c < shape.ColumnCount(); ++c)
            columns_.push_back(shape.Column(c));
    }
    Statement count =
        engine_->Prepare(QStringLiteral("select count(*) from (%1) as s").arg(sql_), TStatementKind::Read);
    count.ExpectFewRows();
    count.BindAll(params_);
    // count_ is fixed here, so rows added or removed later are not reflected in RowCount until the
    // listing is built again.
    count.Step();
    count_ = int(count.Int64(0));
}

const Row &ResultListing::ReadRow(int position) {
    if (const Row *row = cache_.Find(position)) return *row;
    // Near the end the chunk is clipped: at position count_ - 3 only three rows are asked for.
    const int count = std::min(ChunkCache::kChunkRows, count_ - position);
    Statement stmt = engine_->Prepare(QStringLiteral("select * from (%1) as s limit ? offset ?").arg(sql_),
                                      TStatementKind::Read);
    stmt.ExpectFewRows();
    stmt.BindAll(params_);
    // The limit and offset markers follow the statement's own markers, numbered after them.
    stmt.Bind(int(params_.size()) + 1, qint64(count));
    stmt.Bind(int(params_.size()) + 2, qint64(position));
    std::vector<Row> &rows = cache_.Refill(position, count, columns_.size());
    try {
        for (Row &row : rows) {
            // If the result has shrunk since counting, the remaining rows keep what Refill gave
            // them.
            if (!stmt.Step()) break;
            ++fetched_;
            for (size_t c = 0; c < columns_.size(); ++c)
                row[c] = stmt.Value(int(c), columns_[c].type);
        }
    } catch (...) {
        // Forgetting the chunk keeps a partly filled one from being found by a later read.
        cache_.Forget(position);
        throw;
    }
    // The chunk starts at `position`, so its first row is the one asked for.
    return rows.front();
}

int ResultListing::Find(int column, const Variant &value, bool caseInsensitive, bool partial) {
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString sought = VariantToText(value);
    Statement stmt =
        engine_->Prepare(QStringLiteral("select * from (%1) as s").arg(sql_), TStatementKind::Read);
    stmt.BindAll(params_);
    for (int position = 0; stmt.Step(); ++position) {
        const Variant cell = stmt.Value(column, columns_.at(size_t(column)).type);
        // NULL cells never match, not even a sought empty text.
        if (VarIsNull(cell)) continue;
        const QString text = VariantToText(cell);
        // Partial matching is a prefix test on the text form, and the position counts rows in the
        // statement's order.
        if (partial ? text.startsWith(sought, cs) : text.compare(sought, cs) == 0) return position;
    }
    return -1;
}

} // namespace db_detail
