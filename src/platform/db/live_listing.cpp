#include "db/live_listing.h"

#include "sysutils/exceptions.h"

#include <algorithm>

namespace db_detail {

namespace {

QString Placeholders(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

} // namespace

int FirstPositionOf(const std::vector<qint64> &listing, std::vector<qint64> rowids) {
    if (rowids.empty()) return -1;
    if (rowids.size() == 1) { // the usual case: a plain scan, which the compiler vectorises
        const auto it = std::find(listing.begin(), listing.end(), rowids.front());
        return it == listing.end() ? -1 : int(it - listing.begin());
    }
    std::sort(rowids.begin(), rowids.end());
    for (size_t p = 0; p < listing.size(); ++p)
        if (std::binary_search(rowids.begin(), rowids.end(), listing[p])) return int(p);
    return -1;
}

LiveListing::LiveListing(std::shared_ptr<Engine> engine, const SingleTableSelect &select,
                         const std::vector<Variant> &params)
    : engine_(std::move(engine)), table_(QuoteIdentifier(select.table)) {
    const std::vector<ColumnInfo> tableColumns = engine_->TableColumns(select.table);
    if (tableColumns.empty()) throw EDatabaseError(QStringLiteral("no such table: %1").arg(select.table));
    if (select.columns.isEmpty()) {
        columns_ = tableColumns;
    } else {
        for (const QString &name : select.columns) {
            auto it = std::find_if(tableColumns.begin(), tableColumns.end(), [&](const ColumnInfo &c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (it == tableColumns.end())
                throw EDatabaseError(QStringLiteral("no such column: %1").arg(name));
            ColumnInfo info = *it;
            info.name = name; // as the statement spells it
            columns_.push_back(info);
        }
    }
    QStringList quoted;
    for (const ColumnInfo &c : columns_)
        quoted << QuoteIdentifier(c.name);
    columnList_ = quoted.join(QLatin1Char(','));
    chunkSql_ = QStringLiteral("select rowid,%1 from %2 where rowid in (%3)")
                    .arg(columnList_, table_, Placeholders(ChunkCache::kChunkRows));

    // Without an order the table's own order, made explicit so an index is not used instead;
    // rows ordered alike keep the table's order, whichever engine (the file's index does so).
    const bool descending = select.rest.trimmed().endsWith(QLatin1String("desc"), Qt::CaseInsensitive);
    const QString order = !select.ordered ? QStringLiteral(" order by rowid")
                          : descending    ? QStringLiteral(",rowid desc")
                                          : QStringLiteral(",rowid");
    Statement stmt = engine_->Prepare(
        QStringLiteral("select rowid from %1%2%3").arg(table_, select.rest, order), TStatementKind::Read);
    stmt.BindAll(params);
    while (stmt.Step())
        rowids_.push_back(stmt.Int64(0));
    KeepRefreshShape(select, params);
}

const Row &LiveListing::ReadRow(int position) {
    if (const Row *row = cache_.Find(position)) return *row;
    ReadChunk(position);
    return *cache_.Find(position);
}

void LiveListing::ReadChunk(int start) {
    const int count = std::min(ChunkCache::kChunkRows, RowCount() - start);
    const auto first = rowids_.begin() + start;
    Statement stmt = engine_->Prepare(chunkSql_, TStatementKind::Read);
    stmt.ExpectFewRows();
    for (int i = 0; i < ChunkCache::kChunkRows; ++i)
        stmt.Bind(i + 1, i < count ? Variant(first[i]) : Variant());
    // A row gone from the table meanwhile stays all empty.
    std::vector<Row> &rows = cache_.Refill(start, count, columns_.size());
    try {
        while (stmt.Step()) {
            ++fetched_;
            // The engine gives the rows in its own order: each goes to its place in the run.
            const auto place = std::find(first, first + count, stmt.Int64(0));
            if (place == first + count) continue;
            Row &row = rows[size_t(place - first)];
            for (size_t c = 0; c < columns_.size(); ++c)
                row[c] = stmt.Value(int(c) + 1, columns_[c].type);
        }
    } catch (...) {
        cache_.Forget(start);
        throw;
    }
}

// Only the columns the edit changed are written, so that a column another program changed
// meanwhile keeps its value rather than getting back the one read before. The statement's
// text names columns of the listing only; the values are always bound.
void LiveListing::Update(int position, const Row &values, const std::vector<bool> &changed) {
    QStringList assignments;
    Row bound;
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (!changed[c]) continue;
        assignments << QuoteIdentifier(columns_[c].name) + QStringLiteral("=?");
        bound.push_back(values[c]);
    }
    if (assignments.isEmpty()) return; // nothing changed: the stored row already holds these values
    const qint64 rowid = rowids_.at(size_t(position));
    bound.push_back(rowid);
    // The row comes back as stored in the same step (a server's round trip is the cost of a post),
    // other programs' values in the columns not written included.
    Statement stmt = engine_->Prepare(QStringLiteral("update %1 set %2 where rowid=? returning %3")
                                          .arg(table_, assignments.join(QLatin1Char(',')), columnList_),
                                      TStatementKind::Write);
    stmt.ExpectFewRows();
    stmt.BindAll(bound);
    // No row written means the row is gone: reporting success would lose the edit.
    if (!stmt.Step())
        throw EDatabaseError(QStringLiteral("The row was deleted by another program"),
                             TDbErrorCause::RowGone);
    cache_.Put(position, TakeRow(stmt));
}

int LiveListing::Insert(const Row &values) {
    Statement stmt = engine_->Prepare(QStringLiteral("insert into %1 (%2) values (%3) returning rowid")
                                          .arg(table_, columnList_, Placeholders(int(columns_.size()))),
                                      TStatementKind::Write);
    stmt.ExpectFewRows();
    stmt.BindAll(values);
    stmt.Step();
    rowids_.push_back(stmt.Int64(0));
    stmt.Run();
    return RowCount() - 1;
}

void LiveListing::Delete(int position) {
    const qint64 rowid = rowids_.at(size_t(position));
    Statement stmt =
        engine_->Prepare(QStringLiteral("delete from %1 where rowid=?").arg(table_), TStatementKind::Write);
    stmt.Bind(1, rowid);
    stmt.Run();
    rowids_.erase(rowids_.begin() + position);
    cache_.Clear(); // the rows after it moved up
}

std::optional<Row> LiveListing::StoredRow(int position) {
    Statement stmt = engine_->Prepare(
        QStringLiteral("select %1 from %2 where rowid=?").arg(columnList_, table_), TStatementKind::Read);
    stmt.ExpectFewRows();
    stmt.Bind(1, rowids_.at(size_t(position)));
    if (!stmt.Step()) return std::nullopt;
    Row stored = TakeRow(stmt);
    cache_.Put(position, stored);
    return stored;
}

Row LiveListing::TakeRow(Statement &stmt) const {
    Row row(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c)
        row[c] = stmt.Value(int(c), columns_[c].type);
    stmt.Run();
    return row;
}

int LiveListing::Find(int column, const Variant &value, bool caseInsensitive, bool partial) {
    const QString name = QuoteIdentifier(columns_.at(size_t(column)).name);
    const QString collate = caseInsensitive ? QStringLiteral(" collate nocase") : QString();
    const QString test = partial ? QStringLiteral("substr(%1,1,length(?1))=?1%2").arg(name, collate)
                                 : QStringLiteral("%1=?1%2").arg(name, collate);
    Statement stmt = engine_->Prepare(QStringLiteral("select rowid from %1 where %2").arg(table_, test),
                                      TStatementKind::Read);
    stmt.Bind(1, value);
    std::vector<qint64> matches;
    while (stmt.Step())
        matches.push_back(stmt.Int64(0));
    return FirstPositionOf(rowids_, std::move(matches));
}

} // namespace db_detail
