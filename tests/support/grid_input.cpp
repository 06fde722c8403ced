/*
 * Helpers for grid tests: clicking a cell through the widget a user would hit, and checking a
 * picture for a colour.
 */
#include "support/grid_input.h"

#include "forms/dbgrid.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

void ClickGridCell(TDBGrid *grid, int column, int row) {
    const TRect cell = grid->CellRect(column, row);
    // A failed assertion returns from the function, so no click is sent to an empty rectangle.
    ASSERT_LT(cell.Left, cell.Right) << "cell " << column << "," << row << " is not on screen";
    const QPoint centre((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    // childAt finds an in-place editor covering the centre, and the point is then mapped into that
    // child's coordinates.
    QWidget *target = grid->viewport()->childAt(centre);
    if (!target) target = grid->viewport();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(grid->viewport(), centre));
}

bool HasInk(const QImage &image, const TRect &rect, const QColor &ink) {
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences must sum to under 60, so blended edge pixels count.
            if (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 60)
                return true;
        }
    return false;
}
