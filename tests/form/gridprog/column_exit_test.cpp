#include "program_grid.h"

#include "sysutils/datetime.h"

#include <QLineEdit>

namespace {

enum class Mode { Alert, Entry };
enum class Written { Nothing, DateStamped, DayCountRecomputed };

// Rows the cases start from: a dated row whose stored day count went stale, a row
// without a purchase date, and a row without a tax number.
constexpr char kDated[] = "A";
constexpr char kUndated[] = "B";
constexpr char kNoTaxNo[] = "";
constexpr int kDatedDaysAgo = 10;
constexpr int kStaleDayCount = 40;

struct ExitCase {
    const char *name;
    Mode mode;
    int column; // the position left
    const char *row;
    Written written;
    bool reevaluated;
};

const ExitCase exitCases[] = {
    {"Entry_TaxNo", Mode::Entry, 0, kDated, Written::Nothing, false},
    {"Entry_TaxNo_NoDate", Mode::Entry, 0, kUndated, Written::DateStamped, false},
    {"Entry_TaxNo_Empty", Mode::Entry, 0, kNoTaxNo, Written::Nothing, false},
    {"Entry_Name", Mode::Entry, 1, kUndated, Written::Nothing, true},
    {"Entry_Representative", Mode::Entry, 2, kDated, Written::Nothing, true},
    {"Entry_Date", Mode::Entry, 3, kDated, Written::DayCountRecomputed, true},
    {"Entry_Date_Empty", Mode::Entry, 3, kUndated, Written::Nothing, true},
    {"Entry_DayCount", Mode::Entry, 4, kDated, Written::Nothing, true},
    {"Entry_Officer", Mode::Entry, 5, kUndated, Written::Nothing, true},
    {"Alert_TaxNo", Mode::Alert, 0, kDated, Written::Nothing, true},
    {"Alert_TaxNo_NoDate", Mode::Alert, 0, kUndated, Written::Nothing, true},
    {"Alert_TaxNo_Empty", Mode::Alert, 0, kNoTaxNo, Written::Nothing, true},
    {"Alert_Name", Mode::Alert, 1, kUndated, Written::Nothing, true},
    {"Alert_Date", Mode::Alert, 3, kDated, Written::Nothing, true},
    {"Alert_Officer", Mode::Alert, 5, kDated, Written::Nothing, true},
};

class ColumnExit : public ProgramGridTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ColumnExit, WritesWarnsAndReevaluatesAsTheModeAndColumnSay) {
    const ExitCase &c = GetParam();
    const QString row = QString::fromLatin1(c.row);
    // The case's row first, so it is the first row of both listings.
    AddRow(row, row == QLatin1String(kDated) ? std::optional<int>(kDatedDaysAgo) : std::nullopt);
    AddLevelProbe();
    ASSERT_NO_FATAL_FAILURE(Start());
    if (row == QLatin1String(kDated)) file->SetDayCount(row, kStaleDayCount);

    // To the column through the alert view, where leaving columns writes nothing.
    ClickIndicator(0);
    for (int i = 0; i < c.column; ++i)
        Key(Qt::Key_Right);
    if (c.mode == Mode::Entry) {
        Click(form->SpeedButton1);
        ClickIndicator(0);
    }
    ASSERT_EQ(grid->SelectedIndex(), c.column);
    ASSERT_EQ(CurrentTaxNo(), row);
    const StoredRow before = Stored(row);
    FlipLevelBehindTheProgram();

    const bool last = c.column == grid->Columns->Count() - 1;
    Key(last ? Qt::Key_Left : Qt::Key_Right);

    EXPECT_EQ(grid->SelectedIndex(), last ? c.column - 1 : c.column + 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Reevaluated(), c.reevaluated);
    StoredRow expected = before;
    if (c.written == Written::DateStamped) {
        expected.gmrq = Today();
        expected.gmts = 0;
    } else if (c.written == Written::DayCountRecomputed) {
        expected.gmts = kDatedDaysAgo;
    }
    EXPECT_EQ(Stored(row), expected);
    EXPECT_EQ(StoredRows().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(ModesColumnsAndValues, ColumnExit, ::testing::ValuesIn(exitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A date typed into the grid, in the short date format, and the column left.
class TypedDate : public ProgramGridTest {
  protected:
    void SetUp() override {
        AddRow(QString::fromLatin1(kDated), kDatedDaysAgo);
        AddLevelProbe();
        ASSERT_NO_FATAL_FAILURE(Start());
        Click(form->SpeedButton1);
        ClickIndicator(0);
        for (int i = 0; i < 3; ++i)
            Key(Qt::Key_Right);
        ASSERT_EQ(grid->SelectedIndex(), 3);
    }

    QLineEdit *Editor() const { return grid->findChild<QLineEdit *>(); }
};

TEST_F(TypedDate, GivesTheWholeDaysToTodayAsTheDayCount) {
    for (const int daysAgo : {20, 0, -7, 45}) {
        SCOPED_TRACE(daysAgo);
        Type(DateToStr(TDateTime(Today() - daysAgo)));
        FlipLevelBehindTheProgram();
        Key(Qt::Key_Right);

        EXPECT_EQ(grid->SelectedIndex(), 4);
        EXPECT_EQ(Stored(QString::fromLatin1(kDated)).gmrq, Today() - daysAgo);
        EXPECT_EQ(Stored(QString::fromLatin1(kDated)).gmts, daysAgo);
        EXPECT_TRUE(Reevaluated());
        Key(Qt::Key_Left);
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(TypedDate, AnEmptiedCellEmptiesTheDateAndLeavesTheDayCount) {
    const StoredRow before = Stored(QString::fromLatin1(kDated));
    Key(Qt::Key_Return); // the editor, its text selected
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Right);

    EXPECT_EQ(grid->SelectedIndex(), 4);
    EXPECT_EQ(Stored(QString::fromLatin1(kDated)), before) << "no date, no day count to write: the row waits";
    Key(Qt::Key_Down); // the row is written as the cursor leaves it
    EXPECT_EQ(Stored(QString::fromLatin1(kDated)).gmrq, std::nullopt);
    EXPECT_EQ(Stored(QString::fromLatin1(kDated)).gmts, kDatedDaysAgo);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(TypedDate, ATextThatIsNotADateIsRefusedAndTheColumnStays) {
    // No month 31 in any field order; a single field; letters.
    const QString notDates[] = {QStringLiteral("31/31/31"), QStringLiteral("1.2"), QStringLiteral("abc")};
    const StoredRow before = Stored(QString::fromLatin1(kDated));
    for (const QString &text : notDates) {
        SCOPED_TRACE(text.toStdString());
        boxes.boxes.clear();
        Key(Qt::Key_Return); // the editor, its text selected: typing replaces it
        Type(text);
        FlipLevelBehindTheProgram();
        Key(Qt::Key_Right);

        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("'%1' is not a valid date.").arg(text)});
        EXPECT_EQ(grid->SelectedIndex(), 3);
        ASSERT_TRUE(Editor()->isVisible());
        EXPECT_EQ(Editor()->text(), text);
        EXPECT_FALSE(Reevaluated());
        EXPECT_EQ(Stored(QString::fromLatin1(kDated)), before);
        Key(Qt::Key_Escape);
        Key(Qt::Key_Escape);
    }
}

// The checks go with the columns: the operator's order of columns changes nothing.
TEST_F(ProgramGridTest, ADraggedColumnKeepsItsCheck) {
    AddRow(QString::fromLatin1(kDated), kDatedDaysAgo);
    AddRow(QStringLiteral("B"), std::nullopt);
    AddRow(QStringLiteral("C"), std::nullopt);
    AddLevelProbe();
    ASSERT_NO_FATAL_FAILURE(Start());
    file->SetDayCount(QString::fromLatin1(kDated), kStaleDayCount);
    for (int i = 0; i < grid->Columns->Count(); ++i)
        grid->Columns->Items(i)->SetWidth(90); // all on screen
    ClickIndicator(0);
    DragTitle(0, 3); // the tax number where the purchase date stood; the date moves to 2
    ASSERT_EQ(Position(QStringLiteral("qysh")), 3);
    ASSERT_EQ(Position(QStringLiteral("gmrq")), 2);
    ASSERT_EQ(grid->SelectedIndex(), 3) << "the current column goes with the dragged one";
    Click(form->SpeedButton1);

    // Leaving the tax number, now at position 3: stamped, no re-evaluation.
    ClickIndicator(DisplayRowOf(QStringLiteral("B")));
    FlipLevelBehindTheProgram();
    Key(Qt::Key_Left);
    EXPECT_EQ(Stored(QStringLiteral("B")).gmrq, Today());
    EXPECT_FALSE(Reevaluated());

    // Leaving position 0, now the name: no tax-number check, a re-evaluation.
    Key(Qt::Key_Home);
    ClickIndicator(DisplayRowOf(QStringLiteral("C")));
    ASSERT_EQ(grid->SelectedIndex(), 0);
    FlipLevelBehindTheProgram();
    Key(Qt::Key_Right);
    EXPECT_EQ(Stored(QStringLiteral("C")).gmrq, std::nullopt);
    EXPECT_TRUE(Reevaluated());

    // Leaving the purchase date, now at position 2: the day count recomputed.
    ClickIndicator(DisplayRowOf(QString::fromLatin1(kDated)));
    Key(Qt::Key_Right);
    ASSERT_EQ(grid->SelectedIndex(), 2);
    FlipLevelBehindTheProgram();
    Key(Qt::Key_Right);
    EXPECT_EQ(Stored(QString::fromLatin1(kDated)).gmts, kDatedDaysAgo);
    EXPECT_TRUE(Reevaluated());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace

namespace {

// The row moves first, then the tax-number column is left: on the row clicked.
TEST_F(ProgramGridTest, AClickIntoAnotherRowAndColumnChecksTheRowClicked) {
    AddRow(QString::fromLatin1(kDated), kDatedDaysAgo);
    AddRow(QString::fromLatin1(kUndated), std::nullopt);
    AddLevelProbe();
    ASSERT_NO_FATAL_FAILURE(Start());
    Click(form->SpeedButton1);
    ClickIndicator(0);
    ASSERT_EQ(grid->SelectedIndex(), 0);
    FlipLevelBehindTheProgram();

    ClickCell(1, DisplayRowOf(QString::fromLatin1(kUndated)));

    EXPECT_EQ(CurrentTaxNo(), QString::fromLatin1(kUndated));
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(Stored(QString::fromLatin1(kUndated)).gmrq, Today());
    EXPECT_EQ(Stored(QString::fromLatin1(kUndated)).gmts, 0);
    EXPECT_FALSE(Reevaluated());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
