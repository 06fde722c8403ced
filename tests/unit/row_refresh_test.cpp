// Rows another program changed, put in their places in an open listing: the listing then
// reads as a freshly opened one does, and the cursor stays on its row.
#include "engines.h"
#include "register/statements.h"
#include "temp_register.h"

#include <gtest/gtest.h>

namespace {

// `reg` is built without the unique index, and `other` is a second database on the same register
// standing for another program. Writes made through `other` reach an open listing only through
// RefreshRows.
class RowRefresh : public OnEachEngine {
  protected:
    // Odd i gets the first officer and even i the second. R1 is the newest purchase and R8 the
    // oldest.
    void SetUp() override {
        // Purchases 10, 20, ... 80 days back, two officers in turn, one row without a date.
        for (int i = 1; i <= 8; ++i)
            Write(QStringLiteral("insert into dat (qysh, gmrq, glry) values (:qysh, :gmrq, :glry)"),
                  {QStringLiteral("R%1").arg(i), DaysAgo(i * 10),
                   i % 2 ? QStringLiteral("王五") : QStringLiteral("赵六")});
        // A ninth row has the first officer and no purchase date.
        Write(QStringLiteral("insert into dat (qysh, glry) values (:qysh, :glry)"),
              {QStringLiteral("NODATE"), QStringLiteral("王五")});
    }

    // A statement run by another program, its values bound in order.
    void Write(const QString &sql, const std::vector<Variant> &values) {
        TQuery write;
        write.Database = other.get();
        SetStatement(write, sql);
        // Values bind by position, and only QString and TDateTime alternatives are bound.
        for (size_t i = 0; i < values.size(); ++i) {
            if (const auto *text = std::get_if<QString>(&values[i])) write.Params[int(i)].SetAsString(*text);
            if (const auto *date = std::get_if<TDateTime>(&values[i])) write.Params[int(i)].SetAsDate(*date);
        }
        write.ExecSQL();
    }
    qint64 Key(const QString &taxNo) {
        // The rowid is the key RefreshRows takes.
        return std::get<qint64>(reg.Scalar(QStringLiteral("select rowid from dat where qysh=?"), {taxNo}));
    }
    static QStringList Listed(TQuery &listing) {
        QStringList taxNos;
        for (int i = 0; i < listing.RecordCount(); ++i) {
            // Every buffered row is read through ActiveRecordScope. The cursor checks made after
            // Listed still find the original row.
            TDataSet::ActiveRecordScope row(&listing, i);
            taxNos << listing.FieldByName(QStringLiteral("qysh"))->AsString();
        }
        return taxNos;
    }
    void Open(TQuery &listing, const char *sql, const QString &officer = {}) {
        listing.RequestLive = true;
        SetStatement(listing, QString::fromLatin1(sql));
        // A parameter is bound only when an officer is given, and it is always Params[0].
        if (!officer.isEmpty()) listing.Params[0].SetAsString(officer);
        listing.Open();
    }
    // The ordered listing, the cursor on a row.
    void OpenOrderedOn(TQuery &listing, const QString &taxNo) {
        Open(listing, kOrderedListing);
        TLocateOptions options;
        // ASSERT inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(listing.Locate(QStringLiteral("qysh"), taxNo, options));
    }
    // The listing as a fresh opening gives it now.
    QStringList Reopened(const char *sql, const QString &officer = {}) {
        // A separate query opened the same way gives the order the refreshed listing must match.
        TQuery fresh;
        Open(fresh, sql, officer);
        return Listed(fresh);
    }

    TempRegister reg{GetParam(), false};
    // Declared after `reg`, so `reg` is built first and can supply the second connection.
    std::shared_ptr<TDatabase> other = reg.Another();
};

TEST_P(RowRefresh, AnInsertedRowAppearsADeletedOneLeavesAndAMovedOneMoves) {
    TQuery listing;
    ASSERT_NO_FATAL_FAILURE(OpenOrderedOn(listing, QStringLiteral("R3")));
    // The key of R5 is taken before the delete, because the row cannot be looked up afterwards.
    const qint64 gone = Key(QStringLiteral("R5"));
    const qint64 moved = Key(QStringLiteral("R2"));

    // NEW at 45 days falls between R5 (50 days) and R4 (40 days).
    Write(QStringLiteral("insert into dat (qysh, gmrq) values (:qysh, :gmrq)"),
          {QStringLiteral("NEW"), DaysAgo(45)});
    Write(QStringLiteral("delete from dat where qysh=:qysh"), {QStringLiteral("R5")});
    Write(QStringLiteral("update dat set gmrq=:gmrq where qysh=:qysh"), {DaysAgo(75), QStringLiteral("R2")});
    // Ordered alike with R7: the older row (R6) first.
    Write(QStringLiteral("update dat set gmrq=:gmrq where qysh=:qysh"), {DaysAgo(70), QStringLiteral("R6")});

    // The keys cover one inserted row, one deleted row and two moved rows.
    ASSERT_TRUE(listing.RefreshRows({Key(QStringLiteral("NEW")), gone, moved, Key(QStringLiteral("R6"))}));
    EXPECT_EQ(Listed(listing), Reopened(kOrderedListing));
    // The empty date comes first, then the oldest purchases: R8 80, R2 75, R6 70, R7 70, NEW 45,
    // R4 40, R3 30, R1 10. R6 sits before R7 because its row is older.
    EXPECT_EQ(Listed(listing), QStringList({"NODATE", "R8", "R2", "R6", "R7", "NEW", "R4", "R3", "R1"}));
    EXPECT_EQ(listing.FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("R3"))
        << "the cursor stays on its row";
    // R3 is eighth in the new order.
    EXPECT_EQ(listing.RecNo(), 8);
    {
        // Position 2 is R2, now 75 days back.
        TDataSet::ActiveRecordScope row(&listing, 2);
        EXPECT_EQ(listing.FieldByName(QStringLiteral("gmrq"))->AsString(), DateToStr(DaysAgo(75)))
            << "the moved row's values are read again";
    }
}

TEST_P(RowRefresh, TheCurrentRowDeletedLeavesTheCursorOnTheRowThatTookItsPlace) {
    TQuery listing;
    ASSERT_NO_FATAL_FAILURE(OpenOrderedOn(listing, QStringLiteral("R4")));
    const qint64 key = Key(QStringLiteral("R4"));
    Write(QStringLiteral("delete from dat where qysh=:qysh"), {QStringLiteral("R4")});
    ASSERT_TRUE(listing.RefreshRows({key}));
    EXPECT_EQ(Listed(listing), Reopened(kOrderedListing));
    // R3 follows R4 in this order, so after R4 is deleted the cursor lands on R3.
    EXPECT_EQ(listing.FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("R3"));
}

TEST_P(RowRefresh, AnOfficersListingTakesInAndGivesUpRowsWhoseOfficerChanged) {
    TQuery listing;
    Open(listing, kOfficerOrderedListing, QStringLiteral("王五"));
    // Only the first officer's rows, in the same date order as the ordered listing.
    ASSERT_EQ(Listed(listing), QStringList({"NODATE", "R7", "R5", "R3", "R1"}));
    Write(QStringLiteral("update dat set glry=:glry where qysh=:qysh"),
          {QStringLiteral("赵六"), QStringLiteral("R5")});
    Write(QStringLiteral("update dat set glry=:glry where qysh=:qysh"),
          {QStringLiteral("王五"), QStringLiteral("R6")});
    ASSERT_TRUE(listing.RefreshRows({Key(QStringLiteral("R5")), Key(QStringLiteral("R6"))}));
    // R5 leaves. R6, at 60 days, joins between R7 (70 days) and R3 (30 days).
    EXPECT_EQ(Listed(listing), QStringList({"NODATE", "R7", "R6", "R3", "R1"}));
    EXPECT_EQ(Listed(listing), Reopened(kOfficerOrderedListing, QStringLiteral("王五")));
}

TEST_P(RowRefresh, TheUnorderedListingPutsANewRowLast) {
    TQuery listing;
    Open(listing, kUnorderedListing);
    Write(QStringLiteral("insert into dat (qysh) values (:qysh)"), {QStringLiteral("NEW")});
    Write(QStringLiteral("update dat set qymc=:qymc where qysh=:qysh"),
          {QStringLiteral("新名"), QStringLiteral("R1")});
    ASSERT_TRUE(listing.RefreshRows({Key(QStringLiteral("NEW")), Key(QStringLiteral("R1"))}));
    EXPECT_EQ(Listed(listing), Reopened(kUnorderedListing));
    // The unordered listing takes the new row at its end. R1's new name is read again in place.
    EXPECT_EQ(Listed(listing).last(), QStringLiteral("NEW"));
    TDataSet::ActiveRecordScope first(&listing, 0);
    EXPECT_EQ(listing.FieldByName(QStringLiteral("qymc"))->AsString(), QStringLiteral("新名"));
}

TEST_P(RowRefresh, APendingEditOrAListingOfAnyOtherOrderIsLeftForAReopening) {
    TQuery byText;
    Open(byText, "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by qysh");
    // The false result means the listing must be reopened.
    EXPECT_FALSE(byText.RefreshRows({Key(QStringLiteral("R1"))}))
        << "a text's order is the engine's collation";

    TQuery listing;
    Open(listing, kOrderedListing);
    listing.Edit();
    listing.FieldValues["qymc"] = QStringLiteral("输入中");
    // A pending edit refuses the refresh, and the state and the typed value stay as they were.
    EXPECT_FALSE(listing.RefreshRows({Key(QStringLiteral("R1"))}));
    EXPECT_EQ(listing.State(), TDataSetState::dsEdit);
    EXPECT_EQ(listing.FieldByName(QStringLiteral("qymc"))->AsString(), QStringLiteral("输入中"));
}

RUN_ON_EACH_ENGINE(RowRefresh);

} // namespace
