// Single rows another program changed, put in their places in an open listing without reading
// the listing again: what a colleague's save costs an idle officer's screen.
#include "db/live_listing.h"

#include <QRegularExpression>
#include <algorithm>
#include <unordered_set>

namespace db_detail {

namespace {

// The order of the listing's column as both engines sort it: empty first, then by value. Only
// numbers and dates are placed here; a text's order is the engine's collation.
bool Before(const Variant &a, const Variant &b) {
    const auto number = [](const Variant &v) -> std::optional<double> {
        if (const auto *n = std::get_if<qint64>(&v)) return double(*n);
        if (const auto *d = std::get_if<TDateTime>(&v)) return d->Value;
        if (const auto *x = std::get_if<double>(&v)) return *x;
        return std::nullopt;
    };
    const bool aEmpty = std::holds_alternative<std::monostate>(a);
    const bool bEmpty = std::holds_alternative<std::monostate>(b);
    if (aEmpty || bEmpty) return aEmpty && !bEmpty;
    return number(a).value_or(0) < number(b).value_or(0);
}

QString Placeholders(size_t count) {
    QStringList marks;
    for (size_t i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

} // namespace

// The listing's condition and its one order column are taken from the statement it was
// opened with; any other order (several columns, descending, an expression) is not placed.
void LiveListing::KeepRefreshShape(const SingleTableSelect &select, const std::vector<Variant> &params) {
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(where\\s+.*?)?\\s*(?:order\\s+by\\s+([A-Za-z_][A-Za-z0-9_]*)(\\s+asc)?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(select.rest);
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!m.hasMatch() || orderBy.match(m.captured(1)).hasMatch()) return;
    where_ = m.captured(1).trimmed();
    params_ = params;
    const QString column = m.captured(2);
    if (column.isEmpty()) {
        orderColumn_ = QString();
        return;
    }
    const auto it = std::find_if(columns_.begin(), columns_.end(), [&](const ColumnInfo &c) {
        return c.name.compare(column, Qt::CaseInsensitive) == 0;
    });
    if (it != columns_.end()) {
        if (it->type != TFieldType::ftDate && it->type != TFieldType::ftInteger) return;
        orderIndex_ = int(it - columns_.begin());
        orderType_ = it->type;
    } else {
        const std::vector<ColumnInfo> all = engine_->TableColumns(select.table);
        const auto own = std::find_if(all.begin(), all.end(), [&](const ColumnInfo &c) {
            return c.name.compare(column, Qt::CaseInsensitive) == 0;
        });
        if (own == all.end() || (own->type != TFieldType::ftDate && own->type != TFieldType::ftInteger))
            return;
        orderType_ = own->type;
    }
    orderColumn_ = column;
}

// One row's value at a time: a binary search looks at a score of rows far apart.
Variant LiveListing::OrderValueAt(int position) {
    if (orderIndex_ >= 0)
        if (const Row *row = cache_.Find(position)) return row->at(size_t(orderIndex_));
    Statement stmt = engine_->Prepare(
        QStringLiteral("select %1 from %2 where rowid=?").arg(QuoteIdentifier(*orderColumn_), table_),
        TStatementKind::Read);
    stmt.ExpectFewRows();
    stmt.Bind(1, rowids_.at(size_t(position)));
    Variant value = stmt.Step() ? stmt.Value(0, orderType_) : Variant();
    stmt.Reset();
    return value;
}

// Rows ordered alike stand in rowid order (the listing's own tie-break).
int LiveListing::PlaceOf(const Variant &order, qint64 rowid) {
    if (orderColumn_->isEmpty())
        return int(std::lower_bound(rowids_.begin(), rowids_.end(), rowid) - rowids_.begin());
    int low = 0, high = RowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const Variant there = OrderValueAt(middle);
        const bool before =
            Before(there, order) || (!Before(order, there) && rowids_[size_t(middle)] < rowid);
        if (before)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::optional<int> LiveListing::Refresh(const std::vector<qint64> &keys, int current) {
    if (!orderColumn_) return std::nullopt;
    const qint64 currentKey = current >= 0 && current < RowCount() ? rowids_[size_t(current)] : 0;
    const std::unordered_set<qint64> changed(keys.begin(), keys.end());

    // Which of them belong to the listing now, and where they go by its order.
    const QString order = orderColumn_->isEmpty() ? QStringLiteral("null") : QuoteIdentifier(*orderColumn_);
    const QString condition =
        where_.isEmpty() ? QStringLiteral("where") : QStringLiteral("%1 and").arg(where_);
    Statement stmt = engine_->Prepare(QStringLiteral("select rowid,%1 from %2 %3 rowid in (%4)")
                                          .arg(order, table_, condition, Placeholders(changed.size())),
                                      TStatementKind::Read);
    stmt.ExpectFewRows();
    stmt.BindAll(params_);
    int marker = int(params_.size()) + 1;
    for (const qint64 key : changed)
        stmt.Bind(marker++, key);
    std::vector<std::pair<Variant, qint64>> present;
    while (stmt.Step())
        present.emplace_back(stmt.Value(1, orderType_), stmt.Int64(0));

    // Placing a row may ask the server for its neighbours' order: a server lost midway leaves
    // the listing as it was, never half moved, and the caller reads it whole later.
    const std::vector<qint64> before = rowids_;
    std::erase_if(rowids_, [&](qint64 rowid) { return changed.count(rowid) > 0; });
    cache_.Clear(); // positions moved, and the changed rows' values are to be read again
    try {
        for (const auto &[value, rowid] : present) {
            const int place = PlaceOf(value, rowid);
            rowids_.insert(rowids_.begin() + place, rowid);
        }
    } catch (...) {
        rowids_ = before;
        cache_.Clear();
        throw;
    }

    if (currentKey != 0) {
        const auto it = std::find(rowids_.begin(), rowids_.end(), currentKey);
        if (it != rowids_.end()) return int(it - rowids_.begin());
    }
    return std::min(current, RowCount() - 1);
}

} // namespace db_detail
