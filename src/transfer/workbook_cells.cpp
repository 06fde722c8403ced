/*
 * Fills WorkbookCell values from a reader's raw data, turning numbers and day numbers into the
 * texts the import compares. It also keeps the zero-padded text a number format shows, where that
 * differs.
 */
#include "transfer/workbook_cells.h"

#include "sysutils/datetime.h"
#include "transfer/number_format.h"
#include "transfer/workbook_reader.h"

#include <QDate>
#include <cmath>

namespace {
// A spreadsheet keeps 15 significant digits; a whole number from here on may have lost some.
constexpr double kExactDigitsBelow = 1e15;
// Days between the 1904 day scale's start and the 1900 one's.
constexpr double k1904Offset = 1462;
} // namespace

std::string NumberCellText(double value) {
    // Example: 123456789012345 is written as those digits, while 913701000000000000 reaches the G
    // branch as 9.13701E+17; a value that is not whole, such as 12.5, also goes there.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < kExactDigitsBelow)
        return std::to_string(static_cast<long long>(value));
    return QString::number(value, 'G', 15).toStdString();
}

std::string DateCellText(double day) {
    // A day that is not finite or lies outside this range falls back to number text; a fraction of
    // a day is dropped.
    if (!std::isfinite(day) || day < 1 || day > 2958465) return NumberCellText(day);
    const QDate date = TDateTime(std::floor(day)).ToDate();
    return date.toString(QStringLiteral("yyyy/M/d")).toStdString();
}

void SetNumberCell(WorkbookCell &cell, double value, const NumberStyle &style, bool date1904) {
    cell.shown.clear();
    if (style.date) {
        cell.kind = WorkbookCell::Kind::Date;
        // A 1904-scale day is moved onto the 1900 scale before it is converted.
        cell.text = DateCellText(date1904 ? value + k1904Offset : value);
        return;
    }
    cell.kind = WorkbookCell::Kind::Number;
    cell.text = NumberCellText(value);
    if (style.code.isEmpty()) return;
    if (std::optional<std::string> shown = ZeroPaddedText(value, style.code); shown && *shown != cell.text)
        cell.shown = std::move(*shown);
}

void SetTextCell(WorkbookCell &cell, std::string text) {
    cell.kind = WorkbookCell::Kind::Text;
    cell.text = std::move(text);
    cell.shown.clear();
}

void SetBooleanCell(WorkbookCell &cell, bool value) {
    cell.kind = WorkbookCell::Kind::Boolean;
    cell.text = value ? "TRUE" : "FALSE";
    cell.shown.clear();
}

void SetErrorCell(WorkbookCell &cell, std::string text) {
    cell.kind = WorkbookCell::Kind::Error;
    cell.text = std::move(text);
    cell.shown.clear();
}
