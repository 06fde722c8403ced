/*
 * Reads the register's change history from dat_history into HistoryEntry values and turns entries
 * into display text. Every query starts with kEntryColumns, so EntryOf reads by fixed place: eight
 * header columns, then an old and a new value for each value column. ForEachHistoryEntry narrows
 * the entries by row key, tax number or both. ReadOperation and ReadLaterEntries give the undo its
 * entries, ordered by id.
 */
#include "register/history_entries.h"

#include "db/bulk_statement.h"
#include "register/history_time.h"
#include "sysutils/datetime.h"
#include "sysutils/exceptions.h"
#include "transfer/export_rows.h"

namespace {

// Only the history table's own columns: nothing else of the register is ever read here.
constexpr char kEntryColumns[] =
    "select id,at,who,via,op,kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,old_frxm,new_frxm,"
    "old_lxdh,new_lxdh,old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry from dat_history";
// Three markers, each bound to the same tax number; the match ignores letter case.
constexpr char kTaxNoMatch[] =
    "(qysh=:taxno collate nocase or old_qysh=:taxno collate nocase or new_qysh=:taxno collate nocase)";
// A file may give a new row the key of one deleted before it: what came before the key's last
// delete was another row's (the row's own, put back, is found by its tax number).
constexpr char kOwnKey[] = "(row_key=:key and id>coalesce((select max(id) from dat_history where row_key=:key1 "
                           "and kind='delete'),0))";
// id through qysh take places 0 to 7, so value column c has its old value at 8+2c and its new at
// 9+2c: column 1 sits at 10 and 11.
constexpr int kValuesFrom = 8; // the first old value's place among the selected columns

// Same typing as the undo's reader: a date, the day count as an integer, and text otherwise.
TFieldType ColumnType(int column) {
    if (column == kHistoryDateColumn) return TFieldType::ftDate;
    if (column == kHistoryCountColumn) return TFieldType::ftInteger;
    return TFieldType::ftString;
}

qint64 IntegerOf(const Variant &value) {
    if (const auto *n = std::get_if<qint64>(&value)) return *n;
    // A double is truncated and text is parsed as a whole number, giving 0 when it is not one; any
    // other kind gives 0.
    if (const auto *d = std::get_if<double>(&value)) return qint64(*d);
    if (const auto *t = std::get_if<QString>(&value)) return t->toLongLong();
    return 0;
}

QString TextOf(const Variant &value) {
    // Integers come back in decimal; dates, doubles and nulls give the empty text.
    if (const auto *t = std::get_if<QString>(&value)) return *t;
    if (const auto *n = std::get_if<qint64>(&value)) return QString::number(*n);
    return {};
}

HistoryEntry EntryOf(const TBulkStatement &row) {
    HistoryEntry entry;
    entry.id = IntegerOf(row.Value(0, TFieldType::ftInteger));
    entry.at = HistoryTime(row.Value(1, TFieldType::ftString));
    entry.who = TextOf(row.Value(2, TFieldType::ftString));
    entry.via = TextOf(row.Value(3, TFieldType::ftString));
    entry.op = IntegerOf(row.Value(4, TFieldType::ftInteger));
    entry.kind = TextOf(row.Value(5, TFieldType::ftString));
    entry.rowKey = IntegerOf(row.Value(6, TFieldType::ftInteger));
    entry.qysh = TextOf(row.Value(7, TFieldType::ftString));
    for (int c = 0; c < kHistoryValueCount; ++c) {
        entry.oldValues[c] = row.Value(kValuesFrom + 2 * c, ColumnType(c));
        entry.newValues[c] = row.Value(kValuesFrom + 2 * c + 1, ColumnType(c));
    }
    return entry;
}

void ReadEach(TDatabase &database, const QString &sql, const std::vector<Variant> &params,
              const std::function<void(const HistoryEntry &)> &each) {
    // A read statement, bound by position in marker order; each entry goes to the callback as it
    // is read and is not kept here.
    TBulkStatement statement(database, sql, TStatementKind::Read);
    for (size_t i = 0; i < params.size(); ++i)
        statement.Bind(int(i), params[i]);
    while (statement.Next())
        each(EntryOf(statement));
}

std::vector<HistoryEntry> ReadAll(TDatabase &database, const QString &sql, const std::vector<Variant> &params) {
    std::vector<HistoryEntry> entries;
    ReadEach(database, sql, params, [&entries](const HistoryEntry &entry) { entries.push_back(entry); });
    return entries;
}

} // namespace

bool SameHistoryValue(const Variant &a, const Variant &b) {
    // Null equals only null.
    if (VarIsNull(a) || VarIsNull(b)) return VarIsNull(a) && VarIsNull(b);
    // Two dates compare by whole day, so a time part never makes them differ.
    if (const auto *x = std::get_if<TDateTime>(&a))
        if (const auto *y = std::get_if<TDateTime>(&b)) return qint64(x->Value) == qint64(y->Value);
    return a == b;
}

bool HistoryEntry::Changed(int column) const {
    // A date rewritten with only a new time part therefore counts as unchanged.
    return !SameHistoryValue(oldValues[column], newValues[column]);
}

bool HistoryReadable(TDatabase &database) {
    // Without a history table there is nothing to read.
    if (!database.HasTable(QStringLiteral("dat_history"))) return false;
    // A table without every column is a damaged history, not one to read.
    try {
        // where 1=0 selects no row but names every entry column; an EDatabaseError from building
        // or stepping it marks the history unreadable.
        TBulkStatement probe(database, QString::fromLatin1(kEntryColumns) + QStringLiteral(" where 1=0"),
                             TStatementKind::Read);
        probe.Next();
        return true;
    } catch (const EDatabaseError &) {
        return false;
    }
}

void ForEachHistoryEntry(TDatabase &database, const HistoryFilter &filter,
                         const std::function<void(const HistoryEntry &)> &each) {
    QString sql = QString::fromLatin1(kEntryColumns);
    std::vector<Variant> params;
    const bool byTaxNo = !filter.taxNo.isEmpty();
    // With both filters, entries of the row's own key or any that name the tax number; the
    // parameters run key, key again for :key1, then the tax number three times.
    if (filter.rowKey && byTaxNo) {
        sql += QStringLiteral(" where ") + QString::fromLatin1(kOwnKey) + QStringLiteral(" or ") +
               QString::fromLatin1(kTaxNoMatch);
        params = {*filter.rowKey, *filter.rowKey, filter.taxNo, filter.taxNo, filter.taxNo};
    } else if (filter.rowKey) {
        // kOwnKey keeps only entries after the key's last delete; a key never deleted keeps them
        // all, since coalesce gives 0.
        sql += QStringLiteral(" where ") + QString::fromLatin1(kOwnKey);
        params = {*filter.rowKey, *filter.rowKey};
    } else if (byTaxNo) {
        sql += QStringLiteral(" where ") + QString::fromLatin1(kTaxNoMatch);
        params = {filter.taxNo, filter.taxNo, filter.taxNo};
    }
    // With no filter the whole table is read; the order is by id either way.
    sql += filter.newestFirst ? QStringLiteral(" order by id desc") : QStringLiteral(" order by id");
    ReadEach(database, sql, params, each);
}

std::vector<HistoryEntry> ReadHistory(TDatabase &database, const HistoryFilter &filter) {
    std::vector<HistoryEntry> entries;
    ForEachHistoryEntry(database, filter, [&entries](const HistoryEntry &entry) { entries.push_back(entry); });
    return entries;
}

std::vector<HistoryEntry> ReadOperation(TDatabase &database, qint64 op) {
    // Ordered by id, which is the order RowChanges folds them in.
    return ReadAll(database, QString::fromLatin1(kEntryColumns) + QStringLiteral(" where op=:op order by id"),
                   {op});
}

std::vector<HistoryEntry> ReadLaterEntries(TDatabase &database, qint64 rowKey, qint64 afterId) {
    // Entries strictly after afterId on the same key, with no check for a delete that reused it.
    return ReadAll(database,
                   QString::fromLatin1(kEntryColumns) +
                       QStringLiteral(" where row_key=:key and id>:after order by id"),
                   {rowKey, afterId});
}

QString HistoryColumnTitle(int column) {
    // The export's titles are the grid's; its columns stand in another order.
    static constexpr int kExportPlace[kHistoryValueCount] = {0, 1, 2, 6, 3, 4, 5};
    // kExportPlace gives the export title index for each history column: column 3 takes title 6.
    return QString::fromUtf8(kExportTitles[kExportPlace[column]]);
}

QString HistoryKindText(const QString &kind) {
    if (kind == QLatin1String("insert")) return QStringLiteral("新增");
    if (kind == QLatin1String("update")) return QStringLiteral("修改");
    if (kind == QLatin1String("delete")) return QStringLiteral("删除");
    // Unknown kinds are shown as stored.
    return kind;
}

QString HistoryViaText(const QString &via) {
    if (via == QLatin1String("entry")) return QStringLiteral("录入行");
    if (via == QLatin1String("grid")) return QStringLiteral("表格");
    if (via == QLatin1String("import")) return QStringLiteral("导入");
    if (via == QLatin1String("undo")) return QStringLiteral("撤销");
    // Anything else, the empty text included, shows as "其他程序".
    return QStringLiteral("其他程序");
}

QString HistoryValueText(int column, const Variant &value) {
    if (VarIsNull(value)) return {};
    // The date column may hold a date or a whole day number; both are formatted as short dates.
    if (column == kHistoryDateColumn) {
        if (const auto *date = std::get_if<TDateTime>(&value)) return DateToStr(*date);
        if (const auto *day = std::get_if<qint64>(&value)) return DateToStr(TDateTime(double(*day)));
    }
    return TextOf(value);
}

QString HistoryValueShown(int column, const Variant &value) {
    const QString text = HistoryValueText(column, value);
    // An empty text shows as the placeholder "（空）".
    return text.isEmpty() ? QStringLiteral("（空）") : text;
}

QString HistoryTimeText(const QDateTime &at) {
    // An invalid time gives empty text; a valid one is shown in local time to the second.
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
