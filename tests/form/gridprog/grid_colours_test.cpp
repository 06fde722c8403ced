#include "program_grid.h"

#include "support/grid_input.h"

#include <QImage>

namespace {

const QColor kYellow = ColorToQColor(clYellow);
const QColor kLime = ColorToQColor(clLime);
const QColor kRed = ColorToQColor(clRed);
const QColor kBlue = ColorToQColor(clBlue);
const QColor kBlack = ColorToQColor(clBlack);

struct Look {
    QColor background;
    QColor text;
};

// Rows by their day counts after the start; "L" is saved below, "" is a row without a tax number.
class GridColours : public ProgramGridTest {
  protected:
    void SetUp() override {
        for (const auto &[taxNo, days] : std::initializer_list<std::pair<const char *, int>>{
                 {"R56", 56}, {"B55", 55}, {"B51", 51}, {"W50", 50}, {"L", 10}, {"", 3}})
            AddRow(QString::fromLatin1(taxNo), days);
        ASSERT_NO_FATAL_FAILURE(Start());
        // Narrow enough that the day count, which every row has, stands on screen.
        for (int i = 0; i < grid->Columns->Count(); ++i)
            grid->Columns->Items(i)->SetWidth(90);
    }

    QImage Grab() const { return grid->viewport()->grab().toImage(); }

    TRect Cell(const QString &taxNo, int column) const {
        const TRect cell = grid->CellRect(column, DisplayRowOf(taxNo));
        EXPECT_LT(cell.Left, cell.Right) << taxNo.toStdString() << " is not on screen";
        return cell;
    }

    // The whole cell in one background: sampled inside each corner, where no text reaches.
    static void ExpectBackground(const QImage &image, const TRect &cell, const QColor &colour) {
        for (const QPoint p :
             {QPoint(cell.Left + 1, cell.Top + 1), QPoint(cell.Right - 2, cell.Top + 1),
              QPoint(cell.Left + 1, cell.Bottom - 2), QPoint(cell.Right - 2, cell.Bottom - 2)})
            EXPECT_EQ(image.pixelColor(p), colour) << "at " << p.x() << "," << p.y();
    }

    static void ExpectLook(const QImage &image, const TRect &cell, const Look &look) {
        ExpectBackground(image, cell, look.background);
        EXPECT_TRUE(HasInk(image, cell, look.text));
    }

    // The rows look as given: an empty cell by its background, the day count with its text.
    void ExpectRows(const QImage &image, const std::vector<std::pair<QString, Look>> &rows) const {
        for (const auto &[taxNo, look] : rows) {
            SCOPED_TRACE("row " + taxNo.toStdString());
            ExpectBackground(image, Cell(taxNo, kName), look.background);
            ExpectLook(image, Cell(taxNo, kDayCount), look);
        }
    }

    static constexpr int kTaxNo = 0, kName = 1, kDayCount = 4;
};

TEST_F(GridColours, DayCountsAndTheLastSavedRowWithoutTheFocus) {
    const Look plain{ColorToQColor(clWindow), kBlack};
    const Look red{kYellow, kRed}, blue{kYellow, kBlue}, lime{kLime, kBlack};
    struct Case {
        const char *name;
        QString lastSaved;
        std::vector<std::pair<QString, Look>> rows;
    };
    const Case cases[] = {
        // At start nothing was saved: a row without a tax number matches the empty text.
        {"AtStart",
         QString(),
         {{"R56", red}, {"B55", blue}, {"B51", blue}, {"W50", plain}, {"L", plain}, {"", lime}}},
        {"Saved", QStringLiteral("L"), {{"L", lime}, {"", plain}, {"W50", plain}}},
        {"SavedAtFifty", QStringLiteral("W50"), {{"W50", lime}, {"L", plain}}},
        {"SavedButOverdue", QStringLiteral("B51"), {{"B51", blue}, {"B55", blue}}},
        {"OtherLetterCase", QStringLiteral("l"), {{"L", plain}}},
    };
    ASSERT_FALSE(grid->hasFocus());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LastSavedTaxNo = c.lastSaved; // as a save from the entry row leaves it
        ExpectRows(Grab(), c.rows);
    }

    Click(form->SpeedButton3); // the alert view: only a tax number "** *" is lime now
    ASSERT_EQ(LastSavedTaxNo, QStringLiteral("** *"));
    ExpectRows(Grab(), {{"", plain}, {"R56", red}});
}

TEST_F(GridColours, TheCurrentCellWhileTheGridHasTheFocus) {
    LastSavedTaxNo = QStringLiteral("L");
    struct Case {
        QString row;
        Look current; // the current cell
        Look others;  // the rest of its row
    };
    const Case cases[] = {
        {"R56", {kYellow, kRed}, {kYellow, kRed}},
        {"B51", {kYellow, kBlue}, {kYellow, kBlue}},
        {"L", {kLime, ColorToQColor(clHighlightText)}, {kLime, kBlack}},
        {"W50",
         {ColorToQColor(clHighlight), ColorToQColor(clHighlightText)},
         {ColorToQColor(clWindow), kBlack}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        ClickIndicator(DisplayRowOf(c.row)); // a row move in the tax-number column
        ASSERT_TRUE(grid->hasFocus());
        ASSERT_EQ(CurrentTaxNo(), c.row);
        ASSERT_EQ(grid->SelectedIndex(), kTaxNo);
        const QImage image = Grab();
        ExpectLook(image, Cell(c.row, kTaxNo), c.current);
        ExpectLook(image, Cell(c.row, kDayCount), c.others);
    }

    // The focus to the entry row: the current cell looks like the rest of its row.
    Click(form->SpeedButton1);
    ClickIndicator(DisplayRowOf(QStringLiteral("W50")));
    ASSERT_EQ(CurrentTaxNo(), QStringLiteral("W50"));
    Click(form->Edit1);
    ASSERT_FALSE(grid->hasFocus());
    ExpectLook(Grab(), Cell(QStringLiteral("W50"), kTaxNo), {ColorToQColor(clWindow), kBlack});
}

} // namespace
