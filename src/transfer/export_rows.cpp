/*
 * Turns the register's ordered listing into export rows. The constructor counts the rows for
 * progress reports, then opens the listing statement. Each Next fetches one row and reads its
 * seven columns in export order. It asks for the date column as a date, the day count as an
 * integer and the rest as text, and keeps the numbers beside their text.
 */
#include "transfer/export_rows.h"

#include "db/bulk_statement.h"
#include "register/statements.h"

#include <QDate>

const char *const kExportTitles[kExportColumns] = {"企业税号", "企业名称", "法人姓名", "购买日期",
                                                   "购买天数", "管理人员", "联系电话"};

namespace {
// Where each exported column stands in the ordered listing (qysh,qymc,frxm,lxdh,gmrq,gmts,glry).
constexpr int kListingColumn[kExportColumns] = {0, 1, 2, 4, 5, 6, 3};
} // namespace

QString ExportDateText(qint64 day) {
    return TDateTime(double(day)).ToDate().toString(QStringLiteral("yyyy/M/d"));
}

struct ExportRows::Impl {
    explicit Impl(TDatabase &database)
        : listing(database, QString::fromLatin1(kOrderedListing), TStatementKind::Read) {}
    TBulkStatement listing;
};

ExportRows::ExportRows(TDatabase &database) {
    TBulkStatement count(database, QStringLiteral("select count(*) from dat"), TStatementKind::Read);
    // total_ stays 0 when the count gives no row.
    if (count.Next()) total_ = std::get<qint64>(count.Value(0, TFieldType::ftInteger));
    count.Reset();
    d = std::make_unique<Impl>(database);
}

ExportRows::~ExportRows() = default;

bool ExportRows::Next(ExportRow &row) {
    if (!d->listing.Next()) return false;
    // The caller may reuse one row, so a previous row's date or day count must not carry over.
    row.day.reset();
    row.dayCount.reset();
    for (int c = 0; c < kExportColumns; ++c) {
        const TFieldType type = c == kExportDateColumn       ? TFieldType::ftDate
                                : c == kExportDayCountColumn ? TFieldType::ftInteger
                                                             : TFieldType::ftString;
        const Variant value = d->listing.Value(kListingColumn[c], type);
        row.text[c].clear();
        // Only a date value sets day. A double is written with 15 significant digits, and any
        // other alternative leaves the text empty, as cleared above.
        if (const auto *date = std::get_if<TDateTime>(&value)) {
            row.day = qint64(date->Value);
            row.text[c] = ExportDateText(*row.day);
        } else if (const auto *whole = std::get_if<qint64>(&value)) {
            if (c == kExportDayCountColumn) row.dayCount = *whole;
            row.text[c] = QString::number(*whole);
        } else if (const auto *number = std::get_if<double>(&value)) {
            row.text[c] = QString::number(*number, 'g', 15);
        } else if (const auto *text = std::get_if<QString>(&value)) {
            row.text[c] = *text;
        }
    }
    return true;
}
