/*
 * Tests, on each engine, how a live listing gets its rows. Rows are read lazily through a bounded
 * cache that RowsRead counts, and reading a displayed row leaves the cursor alone. A post updates
 * the row found by its key, and an appended row stays last until the listing is reopened. Without
 * an order by, rows come in the table's own order, and field types and widths come from the table.
 * The fixture's Open makes the query live before setting the statement and opening it.
 */
#include "engines.h"
#include "temp_register.h"

#include <gtest/gtest.h>

namespace {

class LiveListing : public OnEachEngine {
  protected:
    void Open(const char *sql) {
        query.RequestLive = true;
        SetStatement(query, QString::fromLatin1(sql));
        query.Open();
    }
    QString TaxNo() { return query.FieldByName("qysh")->AsString(); }

    // False lets rows share a tax number, which the key test relies on.
    TempRegister reg{GetParam(), false};
    TQuery query;
};

// Numbered rows are T1 to T5000, so displayed index i reads tax number T(i+1).
TEST_P(LiveListing, ReadsOnlyTheRowsReadThroughABoundedCache) {
    reg.AddNumberedRows(5000);
    Open("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq");
    ASSERT_EQ(query.RecordCount(), 5000);
    const quint64 atOpen = query.RowsRead();
    // Opening must read at most 64 rows, not all 5000.
    EXPECT_LE(atOpen, 64u) << "opening reads the first rows only";

    // A grid's screenful in the middle of the listing.
    for (int i = 2500; i < 2525; ++i) {
        // The scope makes row i the one read while it lives, without scrolling the listing.
        TDataSet::ActiveRecordScope row(&query, i);
        EXPECT_EQ(TaxNo(), QStringLiteral("T%1").arg(i + 1));
    }
    // A 25-row screenful in the middle costs at most 64 further reads.
    EXPECT_LE(query.RowsRead() - atOpen, 64u);

    // Every row once: memory stays bounded, rows read again after leaving the cache.
    for (int i = 0; i < 5000; ++i) {
        TDataSet::ActiveRecordScope row(&query, i);
        ASSERT_EQ(TaxNo(), QStringLiteral("T%1").arg(i + 1));
    }
    const quint64 afterAll = query.RowsRead();
    // After a full pass, every 50th row is read again. Rows evicted from the bounded cache must be
    // fetched anew, so RowsRead grows.
    for (int i = 0; i < 5000; i += 50) {
        TDataSet::ActiveRecordScope row(&query, i);
        ASSERT_EQ(TaxNo(), QStringLiteral("T%1").arg(i + 1));
    }
    EXPECT_GT(query.RowsRead(), afterAll) << "evicted rows come from the engine again";
    EXPECT_EQ(query.RecNo(), 1) << "reading displayed rows never moves the cursor";
}

TEST_P(LiveListing, RowsAreIdentifiedByTheirKeyNotByValue) {
    // Both rows have the same tax number and differ only in gmrq and qymc. Ordered by gmrq,
    // "second" is last, so Last lands on it.
    reg.AddRow(QStringLiteral("SAME"), 2, std::nullopt, QStringLiteral("first"));
    reg.AddRow(QStringLiteral("SAME"), 1, std::nullopt, QStringLiteral("second"));
    Open("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq");
    query.Last();
    query.Edit();
    query.FieldValues["frxm"] = QStringLiteral("张三");
    query.Post();
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc='second' and frxm='张三'")), 1);
    // Exactly one row gains frxm, so the update found its row by key rather than by the shared tax
    // number.
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where frxm is not null")), 1);
    EXPECT_EQ(query.FieldByName("frxm")->AsString(), QStringLiteral("张三"));
}

TEST_P(LiveListing, AnAppendedRowStaysLastUntilTheListingIsReopened) {
    reg.AddRow(QStringLiteral("OLD"), 10);
    reg.AddRow(QStringLiteral("MID"), 5);
    Open("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq");
    query.Append();
    query.FieldValues["qysh"] = QStringLiteral("OLDEST");
    // DaysAgo(99) would sort OLDEST first. Yet after Post it stays at RecNo 3, and First still
    // shows OLD, until Close and Open re-sort it.
    query.FieldValues["gmrq"] = DaysAgo(99);
    query.Post();
    EXPECT_EQ(query.RecNo(), 3);
    query.First();
    EXPECT_EQ(TaxNo(), "OLD");
    query.Close();
    query.Open();
    EXPECT_EQ(TaxNo(), "OLDEST");
}

TEST_P(LiveListing, TheUnorderedListingFollowsTheTablesOwnOrder) {
    // Added in the order C, A, B, which the listing without an order by must return unchanged.
    for (const char *taxNo : {"C", "A", "B"})
        reg.AddRow(QString::fromLatin1(taxNo), 1);
    Open("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat");
    QString order;
    for (int i = 0; i < query.RecordCount(); ++i) {
        TDataSet::ActiveRecordScope row(&query, i);
        order += TaxNo();
    }
    EXPECT_EQ(order, "CAB");
}

TEST_P(LiveListing, FieldsTakeTheirTypesAndWidthsFromTheTable) {
    Open("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat");
    struct Case {
        const char *name;
        TFieldType type;
        int size;
    } cases[] = {
        {"qysh", TFieldType::ftString, 20}, {"qymc", TFieldType::ftString, 80},
        {"frxm", TFieldType::ftString, 20}, {"lxdh", TFieldType::ftString, 30},
        {"gmrq", TFieldType::ftDate, 0},    {"gmts", TFieldType::ftInteger, 0},
        {"glry", TFieldType::ftString, 20},
    };
    ASSERT_EQ(query.FieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(query.Fields(i)->FieldName(), QString::fromLatin1(cases[i].name));
        EXPECT_EQ(query.Fields(i)->DataType(), cases[i].type) << cases[i].name;
        EXPECT_EQ(query.Fields(i)->Size(), cases[i].size) << cases[i].name;
    }
}

RUN_ON_EACH_ENGINE(LiveListing);

} // namespace
