// The grid's column order and widths, kept across starts in the settings file.
#include "app/Unit1.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Field name and width of one grid column. Defaulted equality lets whole layouts be compared at
// once.
struct Column {
    QString fieldName;
    int width;
    friend bool operator==(const Column &, const Column &) = default;
};
// Lets gtest print a Column as field:width in failure messages.
void PrintTo(const Column &c, std::ostream *os) {
    *os << c.fieldName.toStdString() << ":" << c.width;
}

// Each test gets its own settings folder and a program folder holding one register row. It can
// start and end the program several times to see what survives a restart.
class ColumnLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        RegisterFixture(folder.RegisterPath()).AddRow(QStringLiteral("A1"), 3);
    }

    void Start() {
        // Every start in a test is given the same config path, so they all read and write one
        // settings file.
        program.emplace(config.path());
        grid = program->Form()->DBGrid1;
        program->Form()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(program->Form()));
        program->Form()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(program->Form()));
    }
    // Destroying the StartedProgram ends the run. The restart tests then look for the layout at
    // the next Start.
    void End() { program.reset(); }

    std::vector<Column> Columns() const {
        std::vector<Column> columns;
        for (int i = 0; i < grid->Columns->Count(); ++i)
            columns.push_back({grid->Columns->Items(i)->FieldName, grid->Columns->Items(i)->Width()});
        return columns;
    }

    // The officer's hand on the title row.
    void DragTitle(int from, int to) {
        // Presses at the horizontal middle of each column, 5 pixels from the top of the viewport.
        // The move passes through a midpoint before the end point, so the grid sees a movement
        // rather than a single jump.
        const TRect source = grid->CellRect(from, grid->TopRow());
        const TRect target = grid->CellRect(to, grid->TopRow());
        const QPoint start((source.Left + source.Right) / 2, 5), end((target.Left + target.Right) / 2, 5);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(grid->viewport(), (start + end) / 2);
        QTest::mouseMove(grid->viewport(), end);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    }
    void WidenColumn(int column, int by) {
        // Presses on the column's right edge and drags it by `by` pixels. The test expects the
        // width to grow by exactly that amount.
        const QPoint edge(grid->CellRect(column, grid->TopRow()).Right, 5);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
        QTest::mouseMove(grid->viewport(), edge + QPoint(by, 0));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(by, 0));
    }

    // The settings file sits in a ruvo subfolder of the config folder. WriteSettings creates that
    // folder first because QFile does not create directories.
    QString SettingsFile() const { return config.filePath(QStringLiteral("ruvo/ruvo.conf")); }
    void WriteSettings(const QByteArray &bytes) const {
        QDir(config.path()).mkpath(QStringLiteral("ruvo"));
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadSettings() const {
        QFile file(SettingsFile());
        // A missing file reads as empty bytes, which differs from any case's contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir config;
    TempProgramFolder folder;
    MessageBoxRecorder boxes;
    std::optional<StartedProgram> program;
    TDBGrid *grid = nullptr;
};

TEST_F(ColumnLayout, TheOfficersOrderAndWidthsComeBackAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Column> first = Columns();
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0].fieldName, QStringLiteral("Qysh"));

    DragTitle(0, 1); // the tax number to second place
    // Read after the drag: position 0 now holds the name column, so the expected width is the
    // name's width plus 30.
    const int widened = grid->Columns->Items(0)->Width() + 30;
    WidenColumn(0, 30); // now the name's column
    const std::vector<Column> left = Columns();
    ASSERT_EQ(left[0], (Column{QStringLiteral("Qymc"), widened}));
    ASSERT_EQ(left[1].fieldName, QStringLiteral("Qysh"));
    End();

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Columns(), left);
    // A column never resized keeps the width its field gives it.
    EXPECT_EQ(Columns()[1], first[0]);
    EXPECT_TRUE(boxes.Texts().empty());
}

// With no layout remembered, every column stands on screen in the alert view, the purchase
// date and the day count among them, whatever a column's register width would ask for.
TEST_F(ColumnLayout, AFirstStartShowsEveryColumnWithoutScrolling) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(BrowseMode, 1);
    // A scroll-bar maximum of 0 means no horizontal scrolling is possible.
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "the columns are wider than the grid";
    const int right = grid->viewport()->width();
    for (int column = 0; column < grid->Columns->Count(); ++column) {
        const TRect cell = grid->CellRect(column, grid->TopRow());
        EXPECT_LE(cell.Right, right) << grid->Columns->Items(column)->Title->Caption.toStdString();
        // Every column ends inside the viewport and is more than 30 pixels wide.
        EXPECT_GT(cell.Right - cell.Left, 30) << grid->Columns->Items(column)->Title->Caption.toStdString();
    }
    // The enterprise's name, the longest text, has the most room.
    const std::vector<Column> columns = Columns();
    // On a first start columns[1] is the name's column, and no column may be wider than it.
    for (const Column &column : columns)
        EXPECT_LE(column.width, columns[1].width) << column.fieldName.toStdString();
    std::string widths;
    for (const Column &column : columns)
        widths += column.fieldName.toStdString() + ":" + std::to_string(column.width) + " ";
    // Writes the widths into the test's output properties without asserting them.
    RecordProperty("FirstStartWidths", widths);
}

TEST_F(ColumnLayout, ARememberedLayoutWinsOverTheFirstStartsWidths) {
    // Entries may carry a width after a colon. Here only the first two do, and their 500 and 200
    // must be taken even though they overflow the grid.
    WriteSettings("[grid]\ncolumns=Qymc:500, Qysh:200, Frxm, Gmrq, Gmts, Glry\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Column> columns = Columns();
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0], (Column{QStringLiteral("Qymc"), 500}));
    EXPECT_EQ(columns[1], (Column{QStringLiteral("Qysh"), 200}));
    EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0) << "the officer's wide columns need scrolling";
    EXPECT_TRUE(boxes.Texts().empty());
}

// Starting and ending without touching the columns must leave no settings file at all.
TEST_F(ColumnLayout, AFirstStartWritesNothingUntilTheOfficerChangesTheColumns) {
    ASSERT_NO_FATAL_FAILURE(Start());
    End();
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

// A settings file the program must refuse. `ours` marks files in the program's own [grid] format,
// which the next column change may overwrite; the others must stay byte for byte.
struct UnusableCase {
    const char *name;
    QByteArray contents;
    bool ours; // a file of ours with a bad layout is rewritten by the next change
};

class UnusableSettings : public ColumnLayout, public ::testing::WithParamInterface<UnusableCase> {};

// The reference widths come from a start with no settings file, before the bad file is written.
TEST_P(UnusableSettings, AreIgnoredWithAWarningAndTheFirstStartsWidths) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Column> firstStart = Columns();
    End();

    WriteSettings(GetParam().contents);
    // Stderr is captured around the start so the warning can be checked for the program's name and
    // the settings file's name.
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Columns(), firstStart);
    EXPECT_NE(warning.find("ruvo："), std::string::npos) << warning;
    EXPECT_NE(warning.find("ruvo.conf"), std::string::npos) << warning;

    // Capturing again keeps any warning from the drag out of the test output. The drag is the
    // change that may rewrite the file.
    testing::internal::CaptureStderr();
    DragTitle(0, 1);
    testing::internal::GetCapturedStderr();
    if (GetParam().ours)
        EXPECT_NE(ReadSettings(), GetParam().contents);
    else
        EXPECT_EQ(ReadSettings(), GetParam().contents) << "a file not ours was written";
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableSettings,
    ::testing::Values(
        UnusableCase{"Binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe=[[", 22), false},
        UnusableCase{"Foreign", "[Desktop Entry]\nName=Something else\nExec=true\n", false},
        UnusableCase{"TooFewColumns", "[grid]\ncolumns=Qysh, Qymc\n", true},
        UnusableCase{"UnknownColumn", "[grid]\ncolumns=Qysh, Qymc, Frxm, Gmrq, Gmts, Lxdh\n", true},
        UnusableCase{"ColumnTwice", "[grid]\ncolumns=Qysh, Qysh, Frxm, Gmrq, Gmts, Glry\n", true},
        UnusableCase{"WidthNotANumber", "[grid]\ncolumns=Qysh:wide, Qymc, Frxm, Gmrq, Gmts, Glry\n", true},
        UnusableCase{"WidthOutOfReason", "[grid]\ncolumns=Qysh:-5, Qymc, Frxm, Gmrq, Gmts, Glry\n", true}),
    [](const ::testing::TestParamInfo<UnusableCase> &info) { return std::string(info.param.name); });

} // namespace
