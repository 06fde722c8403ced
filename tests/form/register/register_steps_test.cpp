/*
 * Drives the main form's listing and tax-number count directly, over a register built in a
 * temporary folder. Each test starts the program on rows in a given table order. It then checks
 * which order ReloadListing gives, which row it lands on, how many scroll events it fires and what
 * happens to an unsaved row, and that CountTaxNo matches texts with quotes, padding or nothing
 * exactly.
 */
#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "register/register_file.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <gtest/gtest.h>

namespace {

// The program started over a register holding these rows, in this table order.
class RegisterSteps : public ::testing::Test {
  protected:
    void Start(std::initializer_list<std::pair<const char *, int>> rows, bool uniqueTaxNumbers = true) {
        // Dropping the dat_qysh index lets one tax number be stored twice, which the counting test
        // needs.
        if (!uniqueTaxNumbers) {
            auto database = MakeRegisterDatabase(folder.RegisterPath());
            database->ExecDirect(QStringLiteral("DROP INDEX dat_qysh"));
        }
        {
            RegisterFixture register_(folder.RegisterPath());
            for (const auto &[taxNo, daysAgo] : rows)
                register_.AddRow(QString::fromUtf8(taxNo), daysAgo);
        }
        program.emplace();
        form = program->Form();
        // Counts the listing's scroll events, the program's own handler still running.
        auto afterScroll = form->Query1->AfterScroll;
        // The program's own handler still runs after the count, so the listing behaves as it would
        // untested.
        form->Query1->AfterScroll = [this, afterScroll](TDataSet *ds) {
            ++afterScrolls;
            afterScroll(ds);
        };
    }
    QString Listing() {
        // Reads each row's qysh in the listing's current order, e.g. "B A C".
        QString order;
        for (int i = 0; i < form->Query1->RecordCount(); ++i) {
            TDataSet::ActiveRecordScope row(form->Query1, i);
            order += form->Query1->FieldByName(QStringLiteral("qysh"))->AsString() + QLatin1Char(' ');
        }
        return order.trimmed();
    }

    TempProgramFolder folder;
    ShellRecorder shell;
    std::optional<StartedProgram> program;
    TForm1 *form = nullptr;
    int afterScrolls = 0;
};

TEST_F(RegisterSteps, ReloadListingOpensEitherListingOnItsFirstRow) {
    Start({{"B", 10}, {"A", 30}, {"C", 20}});
    struct Case {
        TListing listing;
        const char *order;
    } cases[] = {
        {TListing::Unordered, "B A C"}, {TListing::Ordered, "A C B"}, {TListing::Unordered, "B A C"}};
    for (const Case &c : cases) {
        // Starting from the last row makes the RecNo check show that the reload moved to row 1.
        form->Query1->Last();
        afterScrolls = 0;
        form->ReloadListing(c.listing);
        EXPECT_EQ(Listing(), QString::fromLatin1(c.order));
        EXPECT_EQ(form->Query1->RecNo(), 1);
        EXPECT_EQ(afterScrolls, 1);
        EXPECT_TRUE(form->Query1->CanModify()) << "both listings are live";
    }
}

TEST_F(RegisterSteps, ReloadListingDropsAPendingRowUnwritten) {
    Start({{"A", 1}});
    TQuery *query = form->Query1;
    // Covers both kinds of unsaved row, an edited one and an appended one.
    for (auto start : {+[](TQuery *q) { q->Edit(); }, +[](TQuery *q) { q->Append(); }}) {
        start(query);
        query->FieldValues[QStringLiteral("qysh")] = QStringLiteral("PENDING");
        form->ReloadListing(TListing::Ordered);
        EXPECT_EQ(Listing(), QStringLiteral("A"));
        EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    }
}

TEST_F(RegisterSteps, ReloadListingOfAnEmptyRegisterFiresNoScrollEvent) {
    Start({});
    form->ReloadListing(TListing::Unordered);
    EXPECT_EQ(form->Query1->RecordCount(), 0);
    EXPECT_EQ(afterScrolls, 0);
}

TEST_F(RegisterSteps, CountTaxNoCountsRowsCarryingExactlyTheText) {
    Start({{"O'BRIEN", 1}, {"O'BRIEN", 2}, {"O''BRIEN", 3}, {"OBRIEN", 4}, {"张三'", 5}}, false);
    struct Case {
        const char *taxNo;
        int count;
    } cases[] = {{"O'BRIEN", 2}, {"O''BRIEN", 1}, {"张三'", 1}, {"' or ''='", 0}, {"O'BRIEN ", 0}, {"", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(form->CountTaxNo(QString::fromUtf8(c.taxNo)), c.count) << c.taxNo;
    EXPECT_TRUE(form->Query2->Active()) << "the scratch query stays open on its last count";
    EXPECT_EQ(form->Query1->RecNo(), 1) << "counting leaves the listing alone";
}

} // namespace
