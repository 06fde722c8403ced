/*
 * Checks the grid's column layout. The tests cover the starting widths taken from the field sizes
 * and titles, resizing a column by dragging its title edge, and moving a column by dragging its
 * title. They also check that Tab skips the grid. ColumnsTest opens a two-row register, and
 * StartingWidthTest opens an empty one with columnWidth set to zero before the base setup runs.
 */
#include "grid_fixture.h"

#include "db/field.h"

#include <QTest>
#include <iterator>

namespace {

class ColumnsTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        CreateRegister({{"T1", "甲"}, {"T2", "乙"}});
        OpenListing();
    }

    // Returns a point in the title row (y = 5), fromLeft pixels right of the column's left edge.
    // Passing the column's width as fromLeft lands on its right edge, where resizing starts.
    QPoint TitlePoint(int column, int fromLeft) const {
        const TRect cell = grid->CellRect(column, 0);
        return {cell.Left + fromLeft, 5};
    }
};

class StartingWidthTest : public GridTest {
  protected:
    void SetUp() override {
        // Assigned before GridTest::SetUp so that the listing opened below is built with this
        // value.
        columnWidth = 0;
        GridTest::SetUp();
        CreateRegister({});
        OpenListing();
    }
};

TEST_F(StartingWidthTest, AsWideAsTheDigitsOrTheTitle) {
    // Worked out by hand from the register's columns and the grid's font, 宋体 (WenQuanYi
    // Micro Hei) at 12 pixels: a digit is 7 pixels, a Chinese character 12. Each column is
    // as wide as its digits or its four-character title (4 * 12 + 4 = 52), plus 4:
    // VARCHAR(20) 20 * 7 + 4, VARCHAR(80) 80 * 7 + 4, a date 10 * 7 + 4, an integer 11 * 7 + 4.
    const int expected[] = {144, 564, 144, 74, 81, 144}; // qysh qymc frxm gmrq gmts glry
    ASSERT_EQ(grid->Columns->Count(), int(std::size(expected)));
    // Each column takes the larger of its two values. For gmrq the date's 10 * 7 + 4 = 74 beats
    // the title's 52 + 4 = 56, so 74 is expected. On a mismatch the field name is printed.
    for (int i = 0; i < grid->Columns->Count(); ++i) {
        const TColumn *column = grid->Columns->Items(i);
        EXPECT_EQ(column->Width(), expected[i]) << column->FieldName.toStdString();
    }
}

// Pressing on the title's right edge, dragging 30 pixels and releasing widens the column by
// exactly the dragged distance.
TEST_F(ColumnsTest, TheOperatorResizesAColumnByItsTitleEdge) {
    TColumn *column = grid->Columns->Items(kColQymc);
    const int before = column->Width();
    const QPoint edge = TitlePoint(kColQymc, before);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(grid->viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(30, 0));
    EXPECT_EQ(column->Width(), before + 30);
}

// Dragging the qysh title onto frxm's place moves that same TColumn object to index 2 and shifts
// the other columns left. The selection follows the moved column, so qysh stays the current column
// and field.
TEST_F(ColumnsTest, ADraggedColumnKeepsItsFieldAndStaysCurrent) {
    ClickCell(kColQysh, 0);
    TColumn *taxNo = grid->Columns->Items(kColQysh);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, TitlePoint(kColQysh, 20));
    QTest::mouseMove(grid->viewport(), TitlePoint(kColFrxm, 10));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, TitlePoint(kColFrxm, 10));

    EXPECT_EQ(grid->Columns->Items(0)->FieldName, QStringLiteral("Qymc"));
    EXPECT_EQ(grid->Columns->Items(1)->FieldName, QStringLiteral("Frxm"));
    EXPECT_EQ(grid->Columns->Items(2), taxNo);
    EXPECT_EQ(taxNo->Index(), 2);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(grid->SelectedColumn(), taxNo);
    EXPECT_EQ(grid->SelectedField()->FieldName(), QStringLiteral("qysh"));

    QString drawnAtTwo;
    // Records what is drawn in data column 2 during the repaint. Later rows overwrite earlier
    // ones, so the final value proves that the moved column now draws the qysh values.
    grid->OnDrawColumnCell = [&](TObject *, const TRect &, int dataCol, TColumn *column, TGridDrawState) {
        if (dataCol == 2) drawnAtTwo = column->Field()->AsString();
    };
    grid->viewport()->repaint();
    EXPECT_EQ(drawnAtTwo, QStringLiteral("T2")); // the last row drawn
}

// Tab from the other widget does not move the focus into the grid, and TabStop reports false.
TEST_F(ColumnsTest, TheGridIsNoTabStop) {
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_FALSE(grid->TabStop());
}

} // namespace
