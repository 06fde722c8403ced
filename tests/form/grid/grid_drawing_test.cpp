/*
 * Checks how the grid paints cells through its OnDrawColumnCell handler, by grabbing the viewport
 * as an image and reading its pixels. The four fixture rows have day counts 56, 51, 3 and 7, so a
 * handler can colour them the way the register does. The tests check four things: colours set by
 * the handler stay inside their cell, the dataset during a paint call is positioned on the row
 * being drawn, the cell under the inline editor is skipped, and text sits at fixed insets. A last
 * test checks that an exception thrown while painting is reported only after the paint ends.
 */
#include "grid_fixture.h"

#include "support/grid_input.h"

#include "db/field.h"

#include <QCoreApplication>
#include <QImage>
#include <set>

namespace {

class DrawingTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        CreateRegister({{"T1", "甲", 45000, 56},
                        {"T2", "乙", 45000, 51},
                        {"T3", "丙", 45000, 3},
                        {"T4", "丁", 45000, 7}});
        OpenListing();
    }

    // Renders the viewport afresh into an image on every call, so any change made to a handler
    // shows in the next grab.
    QImage Grab() { return grid->viewport()->grab().toImage(); }

    // The cell's own colour: the pixel just inside its top-left corner, where no text reaches.
    static QColor Background(const QImage &image, const TRect &cell) {
        return image.pixelColor(cell.Left + 1, cell.Top + 1);
    }

    // Leftmost and rightmost columns of pixels that differ from the cell's background.
    static std::pair<int, int> InkSpan(const QImage &image, const TRect &cell) {
        const QColor background = Background(image, cell);
        // Starts from an empty span, with first past the right edge and last before the left edge.
        // A cell with no ink therefore comes back with first greater than last.
        int first = cell.Right, last = cell.Left - 1;
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Right; ++x)
                if (image.pixelColor(x, y) != background) {
                    first = qMin(first, x);
                    last = qMax(last, x);
                }
        return {first, last};
    }

    // A handler colouring rows as the register does: by day count, and one row lime.
    void ColourByDayCount() {
        // Rows over 55 days get red text on yellow, rows of 51 to 55 get blue on yellow, and row
        // T3 gets lime. Every other row returns without drawing and keeps the grid's default look.
        // With this fixture that makes row 0 red, row 1 blue, row 2 lime and row 3 plain. The
        // filled rectangle lays the brush colour down first, then the default drawing puts the
        // text on top in the canvas font colour.
        grid->OnDrawColumnCell = [this](TObject *, const TRect &rect, int dataCol, TColumn *column,
                                        TGridDrawState state) {
            // During a paint call the dataset's fields read the row being drawn, not the current
            // row, as the next test checks.
            const qint64 days = query->FieldByName(QStringLiteral("gmts"))->AsInteger();
            if (days > 50) {
                grid->Canvas->Font->Color = days > 55 ? clRed : clBlue;
                grid->Canvas->Brush->Color = clYellow;
            } else if (query->FieldByName(QStringLiteral("qysh"))->AsString() == QStringLiteral("T3")) {
                grid->Canvas->Brush->Color = clLime;
            } else {
                return;
            }
            grid->Canvas->Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
            grid->DefaultDrawColumnCell(rect, dataCol, column, state);
        };
    }
};

// Rows 0 to 3 are checked in the qysh column. The current cell sits on row 3, which the handler
// leaves alone, so that cell shows the highlight colours. Once the focus leaves the grid, the same
// cell falls back to the window colour.
TEST_F(DrawingTest, ColoursSetByTheHandlerApplyToThatCellOnly) {
    ColourByDayCount();
    ClickCell(kColQymc, 3); // the focus and the current cell on the plain row
    const QImage image = Grab();
    struct Expect {
        int row;
        QColor background;
        QColor text;
    };
    const Expect expected[] = {
        {0, Qt::yellow, Qt::red},
        {1, Qt::yellow, Qt::blue},
        {2, Qt::green, Qt::black},
        {3, ColorToQColor(clWindow), Qt::black},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.row);
        const TRect cell = grid->CellRect(kColQysh, e.row);
        EXPECT_EQ(Background(image, cell), e.background);
        EXPECT_TRUE(HasInk(image, cell, e.text));
    }
    const TRect current = grid->CellRect(kColQymc, 3);
    EXPECT_EQ(Background(image, current), ColorToQColor(clHighlight));
    EXPECT_TRUE(HasInk(image, current, ColorToQColor(clHighlightText)));

    ClickOther();
    EXPECT_EQ(Background(Grab(), current), ColorToQColor(clWindow)) << "no highlight without the focus";
}

// During the repaint the fields read the drawn row, yet RecNo stays 2, the row that was clicked.
// Only the clicked cell is drawn both selected and focused.
TEST_F(DrawingTest, TheHandlerReadsTheDrawnRowAndTheCurrentRowStays) {
    ClickCell(kColQymc, 1);
    struct Call {
        int top, dataCol;
        QString qysh, fieldName;
        int recNo;
        bool selected;
    };
    std::vector<Call> calls;
    grid->OnDrawColumnCell = [&](TObject *sender, const TRect &rect, int dataCol, TColumn *column,
                                 TGridDrawState state) {
        EXPECT_EQ(sender, grid);
        calls.push_back({rect.Top, dataCol, query->FieldByName(QStringLiteral("qysh"))->AsString(),
                         column->FieldName, query->RecNo(),
                         state.Contains(gdSelected) && state.Contains(gdFocused)});
    };
    grid->viewport()->repaint();
    const char *const taxNos[] = {"T1", "T2", "T3", "T4"};
    std::set<std::pair<int, int>> cells;
    for (const Call &call : calls) {
        int row = 0;
        // Finds the drawn row by matching rect.Top against the top of column 0 in each of the four
        // rows. The ASSERT catches a call that matches none of them.
        while (row < 4 && grid->CellRect(0, row).Top != call.top)
            ++row;
        ASSERT_LT(row, 4);
        cells.emplace(row, call.dataCol);
        EXPECT_EQ(call.qysh, QString::fromLatin1(taxNos[row]));
        EXPECT_EQ(call.fieldName, grid->Columns->Items(call.dataCol)->FieldName);
        EXPECT_EQ(call.recNo, 2);
        EXPECT_EQ(call.selected, row == 1 && call.dataCol == kColQymc);
    }
    // All 4 rows × 6 columns were drawn at least once; repeated calls for the same cell count once
    // in the set.
    EXPECT_EQ(cells.size(), 4u * 6u);
}

// While the editor is open on row 0's qymc cell, the handler is called for the other 23 cells but
// not for that one.
TEST_F(DrawingTest, TheCellUnderTheEditorIsNotDrawn) {
    ClickCell(kColQymc, 0);
    Type(QStringLiteral("x"));
    std::set<std::pair<int, int>> drawn; // (column, top)
    grid->OnDrawColumnCell = [&](TObject *, const TRect &rect, int dataCol, TColumn *, TGridDrawState) {
        drawn.emplace(dataCol, rect.Top);
    };
    grid->viewport()->repaint();
    const int top = grid->CellRect(kColQymc, 0).Top;
    EXPECT_FALSE(drawn.count({kColQymc, top}));
    EXPECT_TRUE(drawn.count({kColQysh, top}));
    EXPECT_EQ(drawn.size(), 4u * 6u - 1);
}

// Text columns stand about 2 pixels in from the left and numbers about 3 from the right. The
// bounds allow for glyphs sitting slightly inside their advance, and numberFirst > Left + 2 shows
// the number is not left-aligned.
TEST_F(DrawingTest, TextStandsTwoPixelsInNumbersThreeFromTheRight) {
    const QImage image = Grab();
    const TRect text = grid->CellRect(kColQysh, 0);
    const TRect number = grid->CellRect(kColGmts, 0);
    const auto [textFirst, textLast] = InkSpan(image, text);
    const auto [numberFirst, numberLast] = InkSpan(image, number);
    // Glyphs sit a pixel or two inside their advance.
    EXPECT_GE(textFirst, text.Left + 2);
    EXPECT_LE(textFirst, text.Left + 4);
    EXPECT_LE(numberLast, number.Right - 4);
    EXPECT_GE(numberLast, number.Right - 6);
    EXPECT_GT(numberFirst, number.Left + 2);
    EXPECT_GT(textLast, textFirst);
}

TEST_F(DrawingTest, AFailingHandlerIsReportedOnceThePaintIsOver) {
    bool thrown = false;
    grid->OnDrawColumnCell = [&](TObject *, const TRect &, int, TColumn *, TGridDrawState) {
        // std::exchange returns the old flag and sets it, so only the first call throws and every
        // later call returns.
        if (std::exchange(thrown, true)) return;
        throw EConvertError(QStringLiteral("bad cell"));
    };
    grid->viewport()->repaint();
    // Nothing is shown while the repaint runs. The box appears once pending events are processed,
    // with a full stop appended to the message.
    EXPECT_TRUE(boxes.boxes.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts(), QStringList{"bad cell."});
}

} // namespace
