/*
 * Tests, on each engine, how a live listing ordered by gmrq moves its cursor and fires its scroll
 * events. The cases cover the list edges and handlers that throw, edit or move during a move. They
 * also cover locating, reading displayed rows, deleting, and what attached observers are told.
 * OpenListing adds rows A1 to An and attaches handlers that append B for BeforeScroll and A for
 * AfterScroll to `events`. The handlers go on before Open, so opening's own AfterScroll is
 * recorded. Several tests replace those handlers to make a move throw, post or move again.
 */
#include "engines.h"
#include "temp_register.h"

#include <gtest/gtest.h>

namespace {

const char kListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq";

class Navigation : public OnEachEngine {
  protected:
    void OpenListing(int rows) {
        // Row i gets 100 - i, giving the listing order A1, A2, ... as the tests expect.
        for (int i = 1; i <= rows; ++i)
            reg.AddRow(QStringLiteral("A%1").arg(i), 100 - i);
        query.RequestLive = true;
        SetStatement(query, QString::fromLatin1(kListing));
        query.BeforeScroll = [this](TDataSet *) { events += 'B'; };
        query.AfterScroll = [this](TDataSet *) { events += 'A'; };
        query.Open();
    }
    QString Current() { return query.FieldByName("qysh")->AsString(); }

    // False lets rows differ from a tax number only in letter case; the Locate test adds a2 beside
    // A2.
    TempRegister reg{GetParam(), false}; // letter-case twins of a tax number are allowed here
    TQuery query;
    std::string events;
};

// An empty listing fires nothing on open. Once a row exists, reopening fires AfterScroll once, and
// a second Close adds nothing.
TEST_P(Navigation, OpeningFiresAfterScrollOnlyWhenThereAreRows) {
    OpenListing(0);
    EXPECT_EQ(events, "");
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_TRUE(query.IsEmpty());
    query.Close();
    reg.AddRow(QStringLiteral("A1"), 1);
    query.Open();
    EXPECT_EQ(events, "A");
    EXPECT_EQ(query.RecNo(), 1);
    query.Close();
    query.Close(); // closing a closed query does nothing
    EXPECT_EQ(events, "A");
    EXPECT_FALSE(query.Active());
}

TEST_P(Navigation, AtAnEdgeTheFirstAttemptScrollsAndARepeatedOneOnlyAsks) {
    OpenListing(3);
    events.clear();
    struct Step {
        int distance;
        const char *events;
        int recNo;
    } steps[] = {
        {-1, "BA", 1}, {-1, "B", 1}, {+1, "BA", 2}, {+1, "BA", 3}, {+1, "BA", 3},
        {+1, "B", 3},  {+1, "B", 3}, {-1, "BA", 2}, {+5, "BA", 3}, {-5, "BA", 1},
    };
    for (const Step &s : steps) {
        events.clear();
        query.MoveBy(s.distance);
        EXPECT_EQ(events, s.events) << "MoveBy(" << s.distance << ") to " << s.recNo;
        EXPECT_EQ(query.RecNo(), s.recNo);
    }
}

TEST_P(Navigation, RecNoWriteMovesOnlyToAnExistingOtherRow) {
    OpenListing(3);
    events.clear();
    query.SetRecNo(3);
    EXPECT_EQ(events, "BA");
    EXPECT_EQ(Current(), "A3");
    const int recNo = query.RecNo();
    query.First();
    query.SetRecNo(recNo);
    EXPECT_EQ(Current(), "A3") << "a number read moves back to its row";
    events.clear();
    // Row 9 does not exist, so only BeforeScroll fires and the cursor stays on A3.
    query.SetRecNo(9);
    EXPECT_EQ(events, "B") << "no row with that number: asked, not moved";
    EXPECT_EQ(Current(), "A3");
}

TEST_P(Navigation, AnErrorInBeforeScrollCancelsTheMove) {
    OpenListing(3);
    // The throwing handler records nothing, so `events` keeps only the "A" of opening. Every move,
    // including Append and Locate, must leave RecNo 1 and browse state.
    query.BeforeScroll = [](TDataSet *) { throw EDatabaseError(QStringLiteral("refused")); };
    for (auto move : {+[](TQuery &q) { q.Next(); }, +[](TQuery &q) { q.Last(); },
                      +[](TQuery &q) { q.SetRecNo(3); }, +[](TQuery &q) { q.Append(); }}) {
        EXPECT_THROW(move(query), EDatabaseError);
        EXPECT_EQ(query.RecNo(), 1);
        EXPECT_EQ(query.State(), TDataSetState::dsBrowse);
    }
    TLocateOptions none;
    EXPECT_THROW(query.Locate("qysh", QStringLiteral("A3"), none), EDatabaseError);
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(events, "A");
}

// The program's handlers post the row being left and move back to it from the after-scroll.
TEST_P(Navigation, HandlersMayPostAndMoveWhileAMoveIsUnderWay) {
    OpenListing(3);
    int returnTo = 0;
    // Posts the row being left. When that row is A1, its RecNo is kept for the AfterScroll to move
    // back to.
    query.BeforeScroll = [&](TDataSet *ds) {
        events += 'B';
        ds->Edit();
        ds->FieldValues["qymc"] = QStringLiteral("left ") + ds->FieldByName("qysh")->AsString();
        ds->Post();
        if (ds->FieldByName("qysh")->AsString() == "A1") returnTo = ds->RecNo();
    };
    query.AfterScroll = [&](TDataSet *ds) {
        events += 'A';
        // Clearing the target lets the nested move's own AfterScroll do nothing. Next from A1 thus
        // fires B A, then SetRecNo(1) fires B A again, giving "BABA" and ending on A1.
        const int target = std::exchange(returnTo, 0);
        if (target > 0) ds->SetRecNo(target);
    };
    events.clear();
    query.Next();
    EXPECT_EQ(events, "BABA");
    EXPECT_EQ(Current(), "A1");
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc='left A1'")), 1);
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc='left A2'")), 1);
}

TEST_P(Navigation, ARowTheBeforeScrollHandlerLeavesPendingIsWrittenToItsOwnRow) {
    OpenListing(3);
    // Leaves an unposted edit each time, which the move must write to the row being left. Next
    // writes A1, Last writes A2 and SetRecNo(1) writes A3. Append writes A1 again before opening
    // the new row.
    query.BeforeScroll = [](TDataSet *ds) {
        ds->Edit();
        ds->FieldValues["qymc"] = QStringLiteral("left ") + ds->FieldByName("qysh")->AsString();
    };
    for (auto move : {+[](TQuery &q) { q.Next(); }, +[](TQuery &q) { q.Last(); },
                      +[](TQuery &q) { q.SetRecNo(1); }, +[](TQuery &q) { q.Append(); }}) {
        move(query);
        // Only Append ends on index 3, in insert state; the other moves end browsing.
        EXPECT_EQ(query.State(),
                  query.CurrentIndex() == 3 ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
    }
    // Drops the appended row, so the table still holds 3 rows, each marked with its own tax
    // number.
    query.Cancel();
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc = 'left ' || qysh")), 3);
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat")), 3);
}

TEST_P(Navigation, EditOnAnEmptyListingStartsANewRowAndPostAddsIt) {
    OpenListing(0);
    // On an empty listing Edit starts a new row, as Append would.
    query.Edit();
    EXPECT_EQ(events, "BA") << "the events of Append";
    EXPECT_EQ(query.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query.DisplayRowCount(), 1);
    query.Post();
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat")), 1);
    EXPECT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.RecNo(), 1);
}

TEST_P(Navigation, AResultThatCannotBeEditedRefusesEdits) {
    reg.AddRow(QStringLiteral("A1"), 1);
    struct Case {
        bool live;
        const char *sql;
    } cases[] = {{false, kListing}, {true, "select count(*) from dat"}};
    for (const Case &c : cases) {
        TQuery readOnly;
        readOnly.RequestLive = c.live;
        SetStatement(readOnly, QString::fromLatin1(c.sql));
        readOnly.Open();
        EXPECT_FALSE(readOnly.CanModify());
        for (auto op : {+[](TQuery &q) { q.Edit(); }, +[](TQuery &q) { q.Append(); }}) {
            try {
                op(readOnly);
                // Reached only if the operation did not throw.
                ADD_FAILURE() << c.sql;
            } catch (const EDatabaseError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Cannot modify a read-only dataset"));
            }
            EXPECT_EQ(readOnly.State(), TDataSetState::dsBrowse);
        }
    }
}

TEST_P(Navigation, LocateMatchesWholeValuesFirstInListingOrder) {
    OpenListing(3);
    reg.AddRow(QStringLiteral("a2"), 0); // the newest purchase: last in the listing
    query.Close();
    query.Open();
    TLocateOptions caseInsensitive;
    caseInsensitive << loCaseInsensitive;
    TLocateOptions exact;
    struct Case {
        const char *sought;
        const TLocateOptions &options;
        // Not found leaves the cursor on the row First moved to, RecNo 1.
        int recNo; // 0: not found
    } cases[] = {
        {"A2", exact, 2},
        {"a2", exact, 4},
        {"a2", caseInsensitive, 2},
        {"A", caseInsensitive, 0},
        {"A22", caseInsensitive, 0},
        {"a3", exact, 0},
        {"A3", caseInsensitive, 3},
    };
    for (const Case &c : cases) {
        query.First();
        EXPECT_EQ(query.Locate("qysh", QString::fromLatin1(c.sought), c.options), c.recNo > 0) << c.sought;
        EXPECT_EQ(query.RecNo(), c.recNo > 0 ? c.recNo : 1) << c.sought;
    }
}

TEST_P(Navigation, DisplayedRowsReadWithoutMovingTheCursor) {
    OpenListing(3);
    // The appended row is pending and unposted, yet it counts as a fourth displayed row.
    query.Append();
    query.FieldValues["qysh"] = QStringLiteral("NEW");
    ASSERT_EQ(query.DisplayRowCount(), 4);
    const char *expected[] = {"A1", "A2", "A3", "NEW"};
    for (int i = 0; i < 4; ++i) {
        TDataSet::ActiveRecordScope scope(&query, i);
        EXPECT_EQ(Current(), expected[i]);
    }
    // After the scopes end, the cursor is back on the pending row at index 3, still inserting.
    EXPECT_EQ(Current(), "NEW");
    EXPECT_EQ(query.CurrentIndex(), 3);
    EXPECT_EQ(query.State(), TDataSetState::dsInsert);
}

TEST_P(Navigation, DeleteRemovesTheCurrentRowFromTableAndListing) {
    OpenListing(3);
    query.SetRecNo(2);
    query.Delete();
    EXPECT_EQ(query.RecordCount(), 2);
    // Deleting A2 leaves the next row, A3, current.
    EXPECT_EQ(Current(), "A3");
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qysh='A2'")), 0);
}

// Logs one letter per notification so the test can check their order.
class Observer : public TDataSetObserver {
  public:
    void DataSetChanged() override { log += 'C'; }
    void DataSetScrolled() override { log += 'S'; }
    void RecordChanged() override { log += 'R'; }
    void UpdateData() override { log += 'U'; }
    std::string log;
};

TEST_P(Navigation, ObserversHearOfChangesAndWriteTheirTextBeforeMoves) {
    OpenListing(2);
    Observer observer;
    query.AddObserver(&observer);
    query.Next();
    // A move first has the observer write its text (U), then tells it the listing scrolled (S).
    EXPECT_EQ(observer.log, "US");
    observer.log.clear();
    query.Edit();
    query.FieldValues["qymc"] = QStringLiteral("x");
    query.Post();
    EXPECT_NE(observer.log.find('R'), std::string::npos) << observer.log;
    // The edit's text is written before the listing says it changed.
    const size_t written = observer.log.find('U'), changed = observer.log.rfind('C');
    ASSERT_NE(written, std::string::npos) << observer.log;
    ASSERT_NE(changed, std::string::npos) << observer.log;
    EXPECT_LT(written, changed) << observer.log;
    query.RemoveObserver(&observer);
    observer.log.clear();
    // A removed observer hears nothing of a later move.
    query.First();
    EXPECT_EQ(observer.log, "");
}

RUN_ON_EACH_ENGINE(Navigation);

} // namespace
