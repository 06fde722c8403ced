/*
 * Tests the server engine through the program's own statements on a fresh register database, while
 * the fixture's second connection other_ writes and checks rows beside it without going through
 * the engine. Live listings are opened through OpenListing, which resets a TQuery's text with
 * SetStatement before Open. Refusals are read as TDbErrorCause values through CauseOf, so each
 * test checks the cause and not the message.
 */
#include "register/statements.h"
#include "server_register.h"

#include <gtest/gtest.h>

namespace {

using ServerStatements = ServerRegisterTest;

// Close comes first so the text of a query that may still be open can be replaced; the SQL is
// taken as UTF-8.
void SetStatement(TQuery &query, const char *sql) {
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(QString::fromUtf8(sql));
}

void OpenListing(TQuery &listing, const char *sql) {
    // RequestLive is set before Open so the listing can be edited; the Append, Edit and Post calls
    // below rely on it.
    listing.RequestLive = true;
    SetStatement(listing, sql);
    listing.Open();
}

TEST_F(ServerStatements, ColumnsAreTypedAsInTheFileAndTheKeyStaysHidden) {
    other_.Exec(QStringLiteral("insert into dat (qysh, gmrq, gmts) values ('A1', '2026-03-01', 7)"));
    TQuery listing;
    OpenListing(listing, kOrderedListing);
    // Seven fields, and select * below gives seven as well, starting with qysh, so the row key the
    // test name speaks of is not the first field of either result.
    ASSERT_EQ(listing.FieldCount(), 7);
    // Widths of the first four columns as the register file declares them; i is streamed so a
    // failure names the column.
    const int widths[] = {20, 80, 20, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(listing.Fields(i)->Size(), widths[i]) << i;
    EXPECT_EQ(listing.Fields(4)->DataType(), TFieldType::ftDate);
    EXPECT_EQ(listing.Fields(5)->DataType(), TFieldType::ftInteger);
    // A date column's Value holds a TDateTime; ToDate compares only the day.
    EXPECT_EQ(std::get<TDateTime>(listing.Fields(4)->Value()).ToDate(), QDate(2026, 3, 1));
    EXPECT_EQ(listing.Fields(5)->AsInteger(), 7);

    TQuery all;
    SetStatement(all, "select * from dat");
    all.Open();
    ASSERT_EQ(all.FieldCount(), 7);
    EXPECT_EQ(all.Fields(0)->FieldName(), QStringLiteral("qysh"));
}

TEST_F(ServerStatements, ADateIsBoundAsADayAndTheDayCountReckonedFromIt) {
    TQuery insert;
    SetStatement(insert, "insert into dat (qysh, gmrq) values (:qysh, :gmrq)");
    insert.Params[0].SetAsString(QStringLiteral("A1"));
    insert.Params[1].SetAsDate(TDateTime::FromDate(QDate(2026, 12, 1)));
    insert.ExecSQL();
    EXPECT_EQ(other_.Scalar(QStringLiteral("select gmrq::text from dat")), QStringLiteral("2026-12-01"));

    TQuery refresh;
    SetStatement(refresh, kDayCountRefresh);
    // The refresh's one parameter is the reference day: from 2026-12-01 to 2026-12-15 is 14 days,
    // which other_ reads back from gmts as text.
    refresh.Params[0].SetAsDate(TDateTime::FromDate(QDate(2026, 12, 15)));
    refresh.ExecSQL();
    EXPECT_EQ(other_.Scalar(QStringLiteral("select gmts from dat")), QStringLiteral("14"));
}

TEST_F(ServerStatements, TheListingPutsRowsWithoutADateFirstAndKeepsTiesInTheOrderTheyCame) {
    // One insert in this order sets up ties: N1 and N2 with no date, and T1, T2, T3 on the same
    // day.
    other_.Exec(
        QStringLiteral("insert into dat (qysh, gmrq) values ('D2', '2026-02-01'), ('N1', null), "
                       "('D1', '2026-01-01'), ('T1', '2026-03-01'), ('N2', null), ('T2', '2026-03-01'),"
                       "('T3', '2026-03-01')"));
    TQuery listing;
    OpenListing(listing, kOrderedListing);
    QStringList order;
    for (listing.First(); !listing.Eof(); listing.Next())
        order << listing.Fields(0)->AsString();
    // Rows without a date come first, then dates ascending, and each tie keeps the order of the
    // insert.
    EXPECT_EQ(order, QStringList({"N1", "N2", "D1", "D2", "T1", "T2", "T3"}));
}

TEST_F(ServerStatements, AnAppendedRowIsKeptByTheKeyTheServerGaveIt) {
    // A1 exists before the listing opens, so an edit that found its row by position rather than by
    // key could land on it.
    other_.Exec(QStringLiteral("insert into dat (qysh) values ('A1')"));
    TQuery listing;
    OpenListing(listing, kUnorderedListing);
    listing.Append();
    listing.Fields(0)->SetAsString(QStringLiteral("B2"));
    listing.Post();
    // Edited by the key it was given: the other row keeps its name.
    listing.Edit();
    listing.Fields(1)->SetAsString(QStringLiteral("新名"));
    listing.Post();
    EXPECT_EQ(other_.Scalar(QStringLiteral("select qymc from dat where qysh='B2'")), QStringLiteral("新名"));
    // nullopt shows A1's qymc is still null: the Edit and Post changed only B2.
    EXPECT_EQ(other_.Scalar(QStringLiteral("select qymc from dat where qysh='A1'")), std::nullopt);
}

TEST_F(ServerStatements, RefusalsCarryTheirCauses) {
    AddRow(QStringLiteral("ab1"));
    // The second insert differs from the first only in case and is still refused as a duplicate,
    // through the case-blind unique key on qysh checked in the last test.
    EXPECT_EQ(CauseOf([&] { AddRow(QStringLiteral("AB1")); }), TDbErrorCause::Duplicate);

    TQuery listing;
    OpenListing(listing, kUnorderedListing);
    // other_ deletes every row after the listing has read them, so the edited row no longer exists
    // on the server.
    other_.Exec(QStringLiteral("delete from dat"));
    listing.Edit();
    listing.Fields(1)->SetAsString(QStringLiteral("新名"));
    EXPECT_EQ(CauseOf([&] { listing.Post(); }), TDbErrorCause::RowGone);
}

TEST_F(ServerStatements, ARoleWithoutTheRightToWriteIsRefusedAsReadOnly) {
    const QString role = server_.AddRole();
    other_.Exec(QStringLiteral("grant select on dat to %1").arg(role));
    // reader connects as the new role, which may only select from dat.
    const auto reader = TDatabase::Server(server_.Connection(role));
    TBulkStatement insert(*reader, QStringLiteral("insert into dat (qysh) values ('A1')"));
    EXPECT_EQ(CauseOf([&] { insert.Run(); }), TDbErrorCause::ReadOnly);
}

TEST_F(ServerStatements, AResultLeftHalfReadLeavesTheConnectionToOthers) {
    // 2000 rows, T00001 to T02000; lpad keeps them sorting in number order.
    other_.Exec(QStringLiteral("insert into dat (qysh) select 'T' || lpad(n::text, 5, '0') "
                               "from generate_series(1, 2000) n"));
    TBulkStatement reading(*register_, QStringLiteral("select qysh from dat order by qysh"));
    ASSERT_TRUE(reading.Next());
    EXPECT_EQ(reading.Value(0, TFieldType::ftString), Variant(QStringLiteral("T00001")));
    // Another statement meanwhile, and the first goes on where it was.
    AddRow(QStringLiteral("U1"));
    int more = 0;
    while (reading.Next())
        ++more;
    // 1999 rows after the first. U1 sorts after every T row, so it was not added to the result
    // already being read.
    EXPECT_EQ(more, 1999);

    // Ended early: the rest is dropped and the connection serves the next statement.
    ASSERT_TRUE(reading.Next());
    // Reset drops the rest of the result; the Next below starts the statement again from T00001.
    reading.Reset();
    TBulkStatement count(*register_, QStringLiteral("select count(*) from dat"));
    ASSERT_TRUE(count.Next());
    // 2001 rows: the 2000 generated ones plus U1.
    EXPECT_EQ(count.Value(0, TFieldType::ftInteger), Variant(qint64(2001)));
    count.Reset();
    ASSERT_TRUE(reading.Next());
    EXPECT_EQ(reading.Value(0, TFieldType::ftString), Variant(QStringLiteral("T00001")));
}

TEST_F(ServerStatements, TheRegisterIsRecognisedByItsKeys) {
    EXPECT_TRUE(register_->HasRowKey(QStringLiteral("dat")));
    EXPECT_TRUE(register_->HasCaseBlindUniqueKey(QStringLiteral("dat"), QStringLiteral("qysh")));
    EXPECT_FALSE(register_->HasCaseBlindUniqueKey(QStringLiteral("dat"), QStringLiteral("qymc")));
    other_.Exec(QStringLiteral("drop index dat_qysh"));
    // A plain unique index on qysh is case-sensitive, so it no longer counts as case-blind.
    other_.Exec(QStringLiteral("create unique index dat_exact on dat (qysh)"));
    EXPECT_FALSE(register_->HasCaseBlindUniqueKey(QStringLiteral("dat"), QStringLiteral("qysh")));
    other_.Exec(QStringLiteral("create table plain (qysh varchar(20))"));
    EXPECT_FALSE(register_->HasRowKey(QStringLiteral("plain")));
}

} // namespace
