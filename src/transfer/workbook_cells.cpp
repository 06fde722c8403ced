#include "transfer/workbook_cells.h"

#include "sysutils/datetime.h"

#include <QDate>
#include <cmath>

namespace {
// A spreadsheet keeps 15 significant digits; a whole number from here on may have lost some.
constexpr double kExactDigitsBelow = 1e15;
} // namespace

std::string NumberCellText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < kExactDigitsBelow)
        return std::to_string(static_cast<long long>(value));
    return QString::number(value, 'G', 15).toStdString();
}

std::string DateCellText(double day) {
    if (!std::isfinite(day) || day < 1 || day > 2958465) return NumberCellText(day);
    const QDate date = TDateTime(std::floor(day)).ToDate();
    return date.toString(QStringLiteral("yyyy/M/d")).toStdString();
}
