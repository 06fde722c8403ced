#include "program_test_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using Kind = ShellCall::Kind;

struct Row {
    std::optional<int> daysAgo; // none: no purchase date
};

struct StartCase {
    const char *name;
    std::vector<Row> rows;
    int level, anyOver55, anyOver50;
    TNotebook picture;
};

// Levels from the day counts the start computes. Where a row is past 55 days the over-50
// count is not run, so AnyOver50 keeps its start value 0 although a row is past 50.
const StartCase startCases[] = {
    {"EmptyRegister", {}, 1, 0, 0, TNotebook::Grey},
    {"Day50", {{50}}, 1, 0, 0, TNotebook::Grey},
    {"Day51", {{51}}, 2, 0, 1, TNotebook::Blue},
    {"Day55", {{55}}, 2, 0, 1, TNotebook::Blue},
    {"Day56", {{56}}, 3, 1, 0, TNotebook::Red},
    {"NoDate", {{std::nullopt}}, 1, 0, 0, TNotebook::Grey},
    {"FutureDate", {{-80}}, 1, 0, 0, TNotebook::Grey},
    {"Day56AndDay51", {{56}, {51}}, 3, 1, 0, TNotebook::Red},
};

class StartLevel : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartLevel, LevelFlagsAndTheAddedIconsPicture) {
    TempProgramFolder folder;
    {
        RegisterFixture register_(folder.RegisterPath());
        int n = 0;
        for (const Row &row : GetParam().rows)
            register_.AddRow(QString::number(++n), row.daysAgo);
    }
    ShellRecorder shell;
    StartedProgram program;

    EXPECT_EQ(AlertLevel, GetParam().level);
    EXPECT_EQ(AnyOver55, GetParam().anyOver55);
    EXPECT_EQ(AnyOver50, GetParam().anyOver50);
    ASSERT_EQ(shell.Count(Kind::AddIcon), 1);
    EXPECT_EQ(AddedPicture(shell), NotebookShown(GetParam().picture));
}

INSTANTIATE_TEST_SUITE_P(Registers, StartLevel, ::testing::ValuesIn(startCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A stored day count that puts the register at a level.
int DayCountFor(int level) {
    return level == 3 ? 56 : level == 2 ? 51 : 50;
}

struct Transition {
    int from, to;
};

class Refresh : public ::testing::TestWithParam<Transition> {};

// Between any two levels: one removal and one add per change, no shell call without one;
// the target's picture given at levels 2 and 3 always, at level 1 only on a change.
TEST_P(Refresh, ReplacesTheIconOnlyOnAChangeAndGivesThePictureAsTheLevelSays) {
    const auto [from, to] = GetParam();
    ProgramOverRegister program;
    program.register_.AddRow(QStringLiteral("A"), DayCountFor(from));
    TForm1 *form = program.Start();
    ShellRecorder &shell = program.shell;
    ASSERT_EQ(AlertLevel, from);
    const QImage startPicture = Shown(form->TrayIconObject()->Handle());

    // Markers in place of the notebooks show which picture the icon object was given.
    const Qt::GlobalColor markers[] = {Qt::black, Qt::cyan, Qt::magenta};
    TImage *images[] = {form->Image2, form->Image3, form->Image4};
    for (int i = 0; i < 3; ++i)
        images[i]->Picture()->SetIcon(MarkerIcon(markers[i]));
    const QImage targetMarker = Shown(MarkerIcon(markers[to - 1]));

    program.register_.SetDayCount(QStringLiteral("A"), DayCountFor(to));
    shell.Clear();
    form->RefreshAlertLevel();

    EXPECT_EQ(AlertLevel, to);
    const bool changed = from != to;
    EXPECT_EQ(shell.Count(Kind::DeleteIcon), changed ? 1 : 0);
    EXPECT_EQ(shell.Count(Kind::AddIcon), changed ? 1 : 0);
    if (changed) {
        ASSERT_EQ(shell.calls.front().kind, Kind::DeleteIcon); // removed, then added afresh
        EXPECT_EQ(AddedPicture(shell), targetMarker);
    } else {
        EXPECT_TRUE(shell.calls.empty());
    }
    const bool pictureGiven = changed || to != 1;
    EXPECT_EQ(Shown(form->TrayIconObject()->Handle()), pictureGiven ? targetMarker : startPicture);
}

INSTANTIATE_TEST_SUITE_P(Levels, Refresh,
                         ::testing::Values(Transition{1, 1}, Transition{1, 2}, Transition{1, 3},
                                           Transition{2, 1}, Transition{2, 2}, Transition{2, 3},
                                           Transition{3, 1}, Transition{3, 2}, Transition{3, 3}),
                         [](const auto &info) {
                             return "From" + std::to_string(info.param.from) + "To" +
                                    std::to_string(info.param.to);
                         });

TEST(Refresh, AFailedCountLeavesLevelPictureAndIconAsTheyWere) {
    ProgramOverRegister program;
    program.register_.AddRow(QStringLiteral("A"), 52);
    TForm1 *form = program.Start();
    const QImage before = Shown(form->TrayIconObject()->Handle());

    program.register_.SetDayCount(QStringLiteral("A"), 60);
    program.register_.Lock();
    program.shell.Clear();
    EXPECT_THROW(form->RefreshAlertLevel(), EDatabaseError);
    program.register_.Unlock();

    EXPECT_EQ(AlertLevel, 2);
    EXPECT_TRUE(program.shell.calls.empty());
    EXPECT_EQ(Shown(form->TrayIconObject()->Handle()), before);
}

} // namespace
