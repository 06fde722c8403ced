#include "grid_fixture.h"

#include "db/field.h"

#include <QFontMetrics>
#include <QTest>

namespace {

class ColumnsTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        CreateRegister({{"T1", "甲"}, {"T2", "乙"}});
        OpenListing();
    }

    QPoint TitlePoint(int column, int fromLeft) const {
        const TRect cell = grid->CellRect(column, 0);
        return {cell.Left + fromLeft, 5};
    }
};

class StartingWidthTest : public GridTest {
  protected:
    void SetUp() override {
        columnWidth = 0;
        GridTest::SetUp();
        CreateRegister({});
        OpenListing();
    }
};

TEST_F(StartingWidthTest, AsWideAsTheDigitsOrTheTitle) {
    const QFontMetrics data(grid->Font->ToQFont());
    const QFontMetrics title(grid->TitleFont->ToQFont());
    for (int i = 0; i < grid->Columns->Count(); ++i) {
        const TColumn *column = grid->Columns->Items(i);
        SCOPED_TRACE(column->FieldName.toStdString());
        const int digits = column->Field()->DisplayWidth() * data.horizontalAdvance(QLatin1Char('0')) + 4;
        const int caption = title.horizontalAdvance(column->Title->Caption) + 4;
        EXPECT_EQ(column->Width(), qMax(digits, caption));
    }
    // The name column is wide for its 80 characters; the day count keeps its title's width.
    EXPECT_GT(grid->Columns->Items(kColQymc)->Width(), grid->Columns->Items(kColQysh)->Width());
}

TEST_F(ColumnsTest, TheOperatorResizesAColumnByItsTitleEdge) {
    TColumn *column = grid->Columns->Items(kColQymc);
    const int before = column->Width();
    const QPoint edge = TitlePoint(kColQymc, before);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(grid->viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(30, 0));
    EXPECT_EQ(column->Width(), before + 30);
}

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
    grid->OnDrawColumnCell = [&](TObject *, const TRect &, int dataCol, TColumn *column, TGridDrawState) {
        if (dataCol == 2) drawnAtTwo = column->Field()->AsString();
    };
    grid->viewport()->repaint();
    EXPECT_EQ(drawnAtTwo, QStringLiteral("T2")); // the last row drawn
}

TEST_F(ColumnsTest, TheGridIsNoTabStop) {
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_FALSE(grid->TabStop());
}

} // namespace
