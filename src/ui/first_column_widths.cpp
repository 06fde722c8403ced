#include "ui/first_column_widths.h"

#include "forms/dbgrid.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>

namespace {

// As the grid draws them: a line after every cell, the record indicator left of the columns.
constexpr int kGridLine = 1;
constexpr int kIndicator = 11 + kGridLine;

// Room for `text` in the grid's font, or for the column's title in the title font.
int WidthFor(const TDBGrid *grid, const TColumn *column, const QString &text) {
    const int title = QFontMetrics(grid->TitleFont->ToQFont()).horizontalAdvance(column->Title->Caption);
    return qMax(QFontMetrics(grid->Font->ToQFont()).horizontalAdvance(text), title) + 4;
}

// Room for `digits` digits as the grid gives a field's display width: whole pixels a digit,
// since a text's measured advance is fractional and left the last digit of a full tax
// number cut.
int DigitsWidth(const TDBGrid *grid, const TColumn *column, int digits) {
    const int zero = QFontMetrics(grid->Font->ToQFont()).horizontalAdvance(QLatin1Char('0'));
    return qMax(digits * zero + 4, WidthFor(grid, column, QString()));
}

} // namespace

void SetFirstStartColumnWidths(TDBGrid *grid) {
    TColumn *rest = nullptr;
    int used = kIndicator;
    for (int i = 0; i < grid->Columns->Count(); ++i) {
        TColumn *column = grid->Columns->Items(i);
        const QString field = column->FieldName.toLower();
        int width = 0;
        if (field == QLatin1String("qymc")) {
            rest = column;
            width = WidthFor(grid, column, QString());
        } else if (field == QLatin1String("qysh")) {
            width = DigitsWidth(grid, column, 20); // the register's width of a tax number
        } else if (field == QLatin1String("gmrq")) {
            width = DigitsWidth(grid, column, 10); // yyyy/MM/dd
        } else {
            width = WidthFor(grid, column, QStringLiteral("00000"));
        }
        column->SetWidth(width);
        used += width + kGridLine;
    }
    if (!rest) return;
    // Room kept for the vertical scroll bar, which a long listing shows.
    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    const int room = grid->width() - 2 * grid->frameWidth() - scrollBar - used;
    if (room > 0) rest->SetWidth(rest->Width() + room);
}
