// An office on one register: a day-count refresh another officer's program is running is not
// waited for, and followed when it ends; a colleague's save reaches an idle listing as just the
// rows it changed.
#include "server_program.h"
#include "statement_log.h"

#include "db/chunk_cache.h"
#include "register/statements.h"
#include "ui/idle_refresh.h"

#include <QScrollBar>
#include <QTest>

namespace {

constexpr int kEventMs = 15000; // a generous wait for a notice on a loaded machine

class OfficeFollow : public ServerProgramTest {
  protected:
    // A row bought 60 days ago whose stored count is yesterday's refresh of another day.
    void AddStaleRow(const QString &taxNo) {
        other->Exec(QStringLiteral("insert into dat (qysh, gmrq, gmts) values ($1, current_date - 60, 0)"),
                    {taxNo});
    }
    // Another officer's program, in the middle of its day-count refresh.
    void OtherRefreshBegins() {
        refresher.emplace(database.Connection());
        refresher->Exec(QStringLiteral("begin"));
        ASSERT_EQ(refresher->Scalar(
                      QStringLiteral("select pg_try_advisory_xact_lock(hashtextextended($1, 0))::text"),
                      {QString::fromLatin1(kDayCountRefresh)}),
                  QStringLiteral("true"));
        refresher->Exec(QStringLiteral("update dat set gmts = current_date - gmrq "
                                       "where gmts is distinct from current_date - gmrq"));
    }
    void OtherRefreshEnds() { refresher->Exec(QStringLiteral("commit")); }
    std::optional<int> ShownDayCount(const QString &taxNo) {
        const int row = DisplayRowOf(taxNo);
        if (row < 0) return std::nullopt;
        TDataSet::ActiveRecordScope scope(form->Query1, row);
        return form->Query1->FieldByName(QStringLiteral("gmts"))->AsInteger();
    }

    std::optional<RawConnection> refresher;
};

enum class When { AtStart, AtTheDayChange };

class RefreshElsewhere : public OfficeFollow, public ::testing::WithParamInterface<When> {};

TEST_P(RefreshElsewhere, IsNotWaitedForAndTheLevelAndListingFollowWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    for (int i = 0; i < 5; ++i)
        AddStaleRow(QStringLiteral("S%1").arg(i));
    if (GetParam() == When::AtStart) {
        ASSERT_NO_FATAL_FAILURE(OtherRefreshBegins());
        ASSERT_NO_FATAL_FAILURE(StartOnServer());
    } else {
        ASSERT_NO_FATAL_FAILURE(StartOnServer());
        ASSERT_EQ(AlertLevel, 3);
        // The next morning's counts are stale again; the program heard of it and follows.
        other->Exec(QStringLiteral("update dat set gmts = 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return AlertLevel == 1; }, kEventMs));
        ASSERT_NO_FATAL_FAILURE(OtherRefreshBegins());
        form->DayChanged();
    }
    EXPECT_EQ(AlertLevel, 1) << "the stored counts, while the other refresh runs";
    EXPECT_EQ(ShownDayCount(QStringLiteral("S0")), 0);
    EXPECT_TRUE(boxes.Texts().empty()) << "no box for a colleague's refresh";
    shell.Clear();

    OtherRefreshEnds();

    ASSERT_TRUE(QTest::qWaitFor([&] { return AlertLevel == 3; }, kEventMs)) << "the level never followed";
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownDayCount(QStringLiteral("S4")) == 60; }, kEventMs));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ServerValue(QStringLiteral("S%1").arg(i), QStringLiteral("gmts")), QStringLiteral("60"));
    EXPECT_TRUE(boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Office, RefreshElsewhere, ::testing::Values(When::AtStart, When::AtTheDayChange),
                         [](const auto &info) {
                             return std::string(info.param == When::AtStart ? "AtStart" : "AtTheDayChange");
                         });

// A refresh's keyed select asks for the changed rows' keys and order values alone.
const QRegularExpression &KeyedSelect() {
    static const QRegularExpression select(
        QStringLiteral("^select id,\"gmrq\" from \"dat\" where id in \\(([^)]*)\\)$"));
    return select;
}

// The rows the refreshes among `sent` asked for by key, in all.
int KeyedRowsAsked(const QStringList &sent) {
    int rows = 0;
    for (const QString &statement : sent)
        if (const QRegularExpressionMatch m = KeyedSelect().match(statement); m.hasMatch())
            rows += int(m.captured(1).count(QLatin1Char('$')));
    return rows;
}

// What one refresh of changed rows may send: the keyed select, and for each changed row the
// probes of a binary search for its place among the `listed` others.
int StatementsForChangedRows(int changed, int listed) {
    int probes = 0;
    while ((1 << probes) <= listed)
        ++probes;
    return 1 + changed * probes;
}

// A colleague's day-count refresh writes many rows at each of its steps; an idle program reads
// its listing whole and recounts a few times while it runs, not once a step, and ends on the
// last step's counts (each step takes 150 rows past 50 days, which the tooltip's count shows).
TEST_F(OfficeFollow, AColleaguesRefreshInStepsIsFollowedAFewTimesNotOnceAStep) {
    constexpr int kSteps = 10, kStepRows = 150; // more than a notice names: each says "all"
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    other->Exec(QStringLiteral("insert into dat (qysh, gmrq, gmts) select 'R' || i, current_date - 9, 9 "
                               "from generate_series(1, $1::int) i"),
                {QString::number(kSteps * kStepRows)});
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    form->RefreshWhenIdle(); // the refresh that follows others exists from here on
    ASSERT_TRUE(WaitForRefreshDone());
    ASSERT_EQ(form->Over50Rows, 0);
    const int runsBefore = ListingRefresh()->Runs();

    for (int step = 0; step < kSteps; ++step) {
        other->Exec(QStringLiteral("update dat set gmts = 51 where id > $1 and id <= $2"),
                    {QString::number(step * kStepRows), QString::number((step + 1) * kStepRows)});
        QTest::qWait(150); // the program hears of each step before the next
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Over50Rows == kSteps * kStepRows; }, kEventMs))
        << "the last step was never followed: " << form->Over50Rows;
    const int runs = ListingRefresh()->Runs() - runsBefore;
    EXPECT_LE(runs, 3) << "read whole at every step";
    EXPECT_EQ(ShownDayCount(QStringLiteral("R%1").arg(kSteps * kStepRows)), 51);
}

TEST_F(OfficeFollow, AColleaguesSaveReachesAnIdleListingWithoutReadingItWhole) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    for (int i = 0; i < 200; ++i)
        AddServerRow(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), i % 50);
    StatementLog log(*other, database.Name());
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    ASSERT_EQ(AlertLevel, 1);
    // The officer has looked over the whole listing: many rows read since it was opened.
    for (int i = 0; i < form->Query1->RecordCount(); i += 20) {
        TDataSet::ActiveRecordScope row(form->Query1, i);
        form->Query1->FieldByName(QStringLiteral("qysh"))->AsString();
    }
    const quint64 readBefore = form->Query1->RowsRead();
    ASSERT_GT(readBefore, 150u);
    const QString current = CurrentTaxNo();
    shell.Clear();
    log.Mark();

    // A colleague records an enterprise bought 60 days ago, and moves another's purchase date.
    AddServerRow(QStringLiteral("NEW"), 60);
    other->Exec(QStringLiteral("update dat set gmrq = current_date - 49, gmts = 49 where qysh = 'R010'"));

    // Both changes placed: the refreshes asked for the two rows by key (the saves may come as
    // one notice or two). Looking for a row through the listing before then would read every
    // row above its old place, a read of the test's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeyedRowsAsked(log.SinceMark()) >= 2; }, kEventMs))
        << log.SinceMark().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(form->Query1->RecordCount(), 201);
    EXPECT_EQ(DisplayRowOf(QStringLiteral("NEW")), 0) << "the oldest purchase stands first";
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1);
    EXPECT_EQ(CurrentTaxNo(), current);
    // R010 now stands among the rows bought 49 days ago, first of them as the oldest row.
    EXPECT_EQ(DisplayRowOf(QStringLiteral("R010")), 1);
    EXPECT_EQ(ShownDayCount(QStringLiteral("R010")), 49);
    EXPECT_EQ(DisplayRowOf(QStringLiteral("R049")), 2);
    EXPECT_TRUE(boxes.Texts().empty());

    // Read: the changed rows and what the screen shows, a screenful for each refresh (the two
    // saves may come as one notice or two), never the listing whole.
    const QStringList sent = log.SinceMark();
    const int refreshes = int(sent.filter(KeyedSelect()).size());
    ASSERT_GE(refreshes, 1) << sent.join(QLatin1Char('\n')).toStdString();
    ASSERT_LE(refreshes, 2) << sent.join(QLatin1Char('\n')).toStdString();
    const int screenful = db_detail::ChunkCache::kChunkRows; // the grid's rows are read a chunk at a time
    EXPECT_LE(form->Query1->RowsRead() - readBefore, quint64(2 + refreshes * screenful))
        << "rows read again beyond the changed ones and a screenful";
    // Sent: the refreshes' own statements (a keyed select each), and for each refresh the level's
    // two counts and the screenful's read.
    const int allowed = StatementsForChangedRows(2, 200) + (refreshes - 1) + refreshes * (2 + 1);
    EXPECT_LE(int(sent.size()), allowed) << sent.join(QLatin1Char('\n')).toStdString();
}

} // namespace
