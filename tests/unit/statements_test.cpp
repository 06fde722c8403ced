/*
 * Runs the register's fixed statements on each engine against a register built without the unique
 * index: the day-count refresh, the over-55 and over-50 counts, the ordered and unordered
 * listings, and the duplicate count. Every statement goes through a single scratch query with
 * default settings, reset by SetStatement before each use, as the program's scratch query is.
 */
#include "engines.h"
#include "register/statements.h"
#include "temp_register.h"

#include <gtest/gtest.h>

namespace {

class Statements : public OnEachEngine {
  protected:
    void RefreshDayCounts() {
        SetStatement(scratch, QString::fromLatin1(kDayCountRefresh));
        // The refresh has one parameter, the current date.
        scratch.Params[0].SetAsDate(Date());
        scratch.ExecSQL();
    }
    int CountOf(const char *statement) {
        SetStatement(scratch, QString::fromLatin1(statement));
        scratch.Open();
        // Opens the statement and returns its row count.
        return scratch.RecordCount();
    }

    TempRegister reg{GetParam(), false};
    TQuery scratch; // all defaults, as the program's scratch query
};

TEST_P(Statements, DayCountRefreshGivesTodayMinusThePurchaseDate) {
    struct Case {
        const char *taxNo;
        std::optional<int> daysAgo;
        std::optional<int> dayCount; // after the refresh; nullopt: empty
    } cases[] = {
        {"TODAY", 0, 0},
        {"D50", 50, 50},
        {"D51", 51, 51},
        {"D55", 55, 55},
        {"D56", 56, 56},
        {"FUTURE", -3, -3},
        {"NODATE", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        reg.AddRow(QString::fromLatin1(c.taxNo), c.daysAgo, 999);
    RefreshDayCounts();
    for (const Case &c : cases) {
        const Variant stored =
            reg.Scalar(QStringLiteral("select gmts from dat where qysh=?"), {QString::fromLatin1(c.taxNo)});
        // A day count is compared as a 64-bit integer, and an empty one as an empty Variant.
        EXPECT_EQ(stored, c.dayCount ? Variant(qint64(*c.dayCount)) : Variant()) << c.taxNo;
    }
    if (reg.Engine() == TEngine::File) { // a file's column takes any type a value brings
        EXPECT_EQ(
            reg.Count(QStringLiteral("select 1 from dat where typeof(gmts) not in ('integer', 'null')")), 0);
    }
    // Only 56 is over 55. Of 50, 51, 55 and 56, the three above 50 count, so the result is 3.
    EXPECT_EQ(CountOf(kOver55Count), 1);
    EXPECT_EQ(CountOf(kOver50Count), 3);

    // Read through the listing: an empty day count reads 0, an empty date the empty text.
    TQuery listing;
    listing.RequestLive = true;
    SetStatement(listing, QString::fromLatin1(kOrderedListing));
    listing.Open();
    TLocateOptions options;
    ASSERT_TRUE(listing.Locate("qysh", QStringLiteral("NODATE"), options));
    // An empty day count reads 0 and an empty date reads as empty text.
    EXPECT_EQ(listing.FieldByName("gmts")->AsInteger(), 0);
    EXPECT_EQ(listing.FieldByName("gmrq")->AsString(), QString());
    ASSERT_TRUE(listing.Locate("qysh", QStringLiteral("D55"), options));
    EXPECT_EQ(listing.FieldByName("gmrq")->AsString(), DateToStr(DaysAgo(55)));
}

TEST_P(Statements, ThresholdCountsAreStrictlyGreater) {
    struct Case {
        std::optional<int> dayCount;
        int over55, over50;
    } cases[] = {{50, 0, 0}, {51, 0, 1}, {55, 0, 1}, {56, 1, 1}, {-3, 0, 0}, {std::nullopt, 0, 0}};
    for (const Case &c : cases) {
        // The register is emptied so each case counts one row alone.
        SetStatement(scratch, QStringLiteral("delete from dat"));
        scratch.ExecSQL();
        reg.AddRow(QStringLiteral("ONLY"), std::nullopt, c.dayCount);
        EXPECT_EQ(CountOf(kOver55Count), c.over55) << c.dayCount.value_or(-999);
        EXPECT_EQ(CountOf(kOver50Count), c.over50) << c.dayCount.value_or(-999);
    }
}

TEST_P(Statements, ListingsOfAnEmptyRegisterHaveNoRows) {
    EXPECT_EQ(CountOf(kOver55Count), 0);
    EXPECT_EQ(CountOf(kOver50Count), 0);
    for (const char *sql : {kOrderedListing, kUnorderedListing}) {
        TQuery listing;
        listing.RequestLive = true;
        int scrolls = 0;
        // Counts scroll events, which must stay at zero when an empty listing opens.
        listing.AfterScroll = [&](TDataSet *) { ++scrolls; };
        SetStatement(listing, QString::fromLatin1(sql));
        listing.Open();
        EXPECT_EQ(listing.RecordCount(), 0);
        EXPECT_EQ(scrolls, 0);
    }
}

TEST_P(Statements, TheDuplicateCountComparesABoundTextAsItIs) {
    // "O'BRIEN" is stored twice. The lower-case variant is not counted in the expected result of
    // 2.
    for (const char *taxNo : {"O'BRIEN", "O'BRIEN", "O''BRIEN", "OBRIEN", "o'brien"})
        reg.AddRow(QString::fromLatin1(taxNo), 1);
    struct Case {
        const char *sought;
        int count;
    } cases[] = {{"O'BRIEN", 2}, {"O''BRIEN", 1}, {"' or '1'='1", 0}, {"O%", 0}, {"", 0}};
    for (const Case &c : cases) {
        SetStatement(scratch, QString::fromLatin1(kDuplicateCount));
        // The duplicate count has exactly one marker.
        ASSERT_EQ(scratch.Params.Count(), 1);
        scratch.Params[0].SetAsString(QString::fromLatin1(c.sought));
        scratch.Open();
        EXPECT_EQ(scratch.RecordCount(), c.count) << c.sought;
    }
}

RUN_ON_EACH_ENGINE(Statements);

} // namespace
