// The day-count refresh writes only the rows whose count is not today's already, and on a
// server register one connection at a time runs it.
#include "db/bulk_statement.h"
#include "db/engine.h"
#include "db/stepped_update.h"
#include "engines.h"
#include "register/statements.h"
#include "temp_register.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

class DayCountRefresh : public OnEachEngine {
  protected:
    void Prepare(TQuery &query) {
        SetStatement(query, QString::fromLatin1(kDayCountRefresh));
        ASSERT_EQ(query.Params.Count(), 1) << "today is one parameter, however often the statement uses it";
        query.Params[0].SetAsDate(Date());
    }
    // Runs the refresh; the rows it wrote.
    qint64 Refresh() {
        TQuery query;
        Prepare(query);
        query.ExecSQL();
        return DefaultDatabase()->Engine().Changes();
    }
    std::optional<qint64> DayCount(const char *taxNo) {
        const Variant stored =
            reg.Scalar(QStringLiteral("select gmts from dat where qysh=?"), {QString::fromLatin1(taxNo)});
        if (const auto *n = std::get_if<qint64>(&stored)) return *n;
        return std::nullopt;
    }

    TempRegister reg{GetParam(), false};
};

TEST_P(DayCountRefresh, WritesOnlyRowsWhoseCountDiffersAndGivesWhatTheWholeRefreshGives) {
    struct Case {
        const char *taxNo;
        std::optional<int> daysAgo;
        std::optional<int> storedCount;
        std::optional<int> refreshed; // nullopt: empty
        bool written;
    } cases[] = {
        {"YESTERDAYS", 60, 59, 60, true},
        {"RIGHT", 60, 60, 60, false},
        {"EMPTYCOUNT", 3, std::nullopt, 3, true},
        {"FUTURE", -2, 0, -2, true},
        {"FUTURERIGHT", -2, -2, -2, false},
        {"NODATE", std::nullopt, 7, std::nullopt, true},
        {"NOTHING", std::nullopt, std::nullopt, std::nullopt, false},
    };
    qint64 differing = 0;
    for (const Case &c : cases) {
        reg.AddRow(QString::fromLatin1(c.taxNo), c.daysAgo, c.storedCount);
        differing += c.written ? 1 : 0;
    }

    EXPECT_EQ(Refresh(), differing);
    for (const Case &c : cases)
        EXPECT_EQ(DayCount(c.taxNo), c.refreshed) << c.taxNo;
    EXPECT_EQ(Refresh(), 0) << "a second refresh on the same day writes nothing";
    for (const Case &c : cases)
        EXPECT_EQ(DayCount(c.taxNo), c.refreshed) << c.taxNo;
}

TEST_P(DayCountRefresh, RunsAloneOnAServerAndAtOnceOnAFile) {
    reg.AddRow(QStringLiteral("STALE"), 60, 1);
    std::shared_ptr<TDatabase> other = reg.Another();
    TQuery query;
    Prepare(query);
    std::optional<bool> ran;
    qint64 waitedMs = 0;
    // Another program is in the middle of the same refresh while this one starts it.
    other->Engine().RunAlone(QString::fromLatin1(kDayCountRefresh), [&] {
        QElapsedTimer waited;
        waited.start();
        ran = query.ExecSQLAlone();
        waitedMs = waited.elapsed();
    });
    ASSERT_TRUE(ran.has_value());
    if (reg.Engine() == TEngine::Server) {
        EXPECT_FALSE(*ran) << "the other program's refresh does this one's work";
        EXPECT_EQ(DayCount("STALE"), 1) << "nothing written";
        EXPECT_LT(waitedMs, 1500) << "no wait for a lock";
    } else {
        EXPECT_TRUE(*ran) << "a file has one writer at a time anyway";
        EXPECT_EQ(DayCount("STALE"), 60);
    }

    // Once the other refresh has ended, this one runs.
    reg.AddRow(QStringLiteral("LATER"), 52, 0);
    EXPECT_TRUE(query.ExecSQLAlone());
    EXPECT_EQ(DayCount("STALE"), 60);
    EXPECT_EQ(DayCount("LATER"), 52);
}

TEST_P(DayCountRefresh, AFailureIsTheRefreshsOwnAndLeavesNoTransactionOpen) {
    reg.AddRow(QStringLiteral("A"), 60, 1);
    reg.MakeReadOnly();
    TQuery query;
    Prepare(query);
    EXPECT_THROW(query.ExecSQLAlone(), EDatabaseError);
    // The connection is usable at once: reading works, nothing hangs in a failed transaction.
    EXPECT_EQ(reg.Count(QStringLiteral("select qysh from dat")), 1);
    TQuery count;
    SetStatement(count, QString::fromLatin1(kOver55Count));
    count.Open();
    EXPECT_EQ(count.RecordCount(), 0);
}

// The refresh in steps by key, as the program runs it: a server's in short transactions of a
// few thousand rows, a file's in one statement.
class SteppedRefresh : public DayCountRefresh {
  protected:
    static constexpr int kRows = 12001; // three steps on a server: 5000, 5000 and 2001
    void SetUp() override {
        reg.AddNumberedRows(kRows); // no counts yet: every row is to be written
        reg.AddRow(QStringLiteral("NODATE"));
    }
    TSteppedUpdate Refresh() {
        return TSteppedUpdate(*DefaultDatabase(), QString::fromLatin1(kDayCountRefresh),
                              QString::fromLatin1(kDayCountKeys), QString::fromLatin1(kDayCountRefreshStep),
                              {Date()});
    }
    qint64 RowsNotToday() {
        return reg.Count(QStringLiteral("select qysh from dat where gmts is distinct from (gmrq-?)*-1"),
                         {Date()});
    }
    bool OnServer() const { return reg.Engine() == TEngine::Server; }
};

TEST_P(SteppedRefresh, WritesWhatTheSingleStatementWritesInStepsOnAServerOnly) {
    TSteppedUpdate refresh = Refresh();
    int toldOfSteps = 0;
    ASSERT_TRUE(refresh.RunAlone([&] { ++toldOfSteps; }));
    EXPECT_EQ(refresh.RowsWritten(), kRows) << "the dateless row's empty count stays as it is";
    EXPECT_EQ(RowsNotToday(), 0);
    EXPECT_EQ(DayCount("T1"), qint64(Date().Value) - 1);
    EXPECT_EQ(DayCount("NODATE"), std::nullopt);
    EXPECT_EQ(refresh.Steps(), OnServer() ? 3 : 1);
    EXPECT_EQ(toldOfSteps, OnServer() ? 1 : 0) << "told once, before the second step";

    TSteppedUpdate again = Refresh();
    ASSERT_TRUE(again.RunAlone());
    EXPECT_EQ(again.RowsWritten(), 0) << "the day's second refresh writes nothing";
}

TEST_P(SteppedRefresh, AnInterruptedRefreshIsFinishedByTheNext) {
    if (!OnServer()) GTEST_SKIP() << "a file's refresh is one statement: it has no middle";
    TSteppedUpdate cut = Refresh();
    // The program goes away after the first step: that step stays written, nothing else.
    EXPECT_THROW(cut.RunAlone([] { throw EDatabaseError(QStringLiteral("gone")); }), EDatabaseError);
    EXPECT_EQ(RowsNotToday(), kRows - 5000);

    TSteppedUpdate next = Refresh();
    ASSERT_TRUE(next.RunAlone()) << "the interrupted one left no lock behind";
    EXPECT_EQ(next.RowsWritten(), kRows - 5000) << "only the rows not yet at today's count";
    EXPECT_EQ(RowsNotToday(), 0);
}

TEST_P(SteppedRefresh, IsNoPartOfATransactionTheProgramHasOpen) {
    {
        TTransaction import(*DefaultDatabase());
        TSteppedUpdate refresh = Refresh();
        EXPECT_FALSE(refresh.RunAlone()) << "it waits for the transaction's end";
        import.Rollback();
    }
    EXPECT_EQ(RowsNotToday(), kRows) << "nothing written inside it, nothing rolled back with it";
    TSteppedUpdate refresh = Refresh();
    EXPECT_TRUE(refresh.RunAlone());
    EXPECT_EQ(RowsNotToday(), 0);
}

// The register's dates are the desk's calendar's: a server kept in UTC gives the date of the
// desk's zone (here one 14 hours east, where the date differs from UTC's half the day).
class RegisterDate : public ::testing::Test {
  protected:
    RegisterDate() : zone_(qgetenv("TZ")) { qputenv("TZ", "Pacific/Kiritimati"); }
    ~RegisterDate() override {
        if (zone_.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone_);
    }
    QByteArray zone_;
};

TEST_F(RegisterDate, IsTheServersDateInTheDesksTimeZone) {
    TempRegister reg(TEngine::Server);
    db_detail::Statement zone = DefaultDatabase()->Engine().Prepare(
        QStringLiteral("select current_setting('TimeZone')"), TStatementKind::Read);
    ASSERT_TRUE(zone.Step());
    EXPECT_EQ(std::get<QString>(zone.Value(0, TFieldType::ftString)), QStringLiteral("Pacific/Kiritimati"));
    zone.Reset();
    const QDateTime now = DefaultDatabase()->Now();
    EXPECT_LT(qAbs(now.secsTo(QDateTime::currentDateTime())), 60)
        << "the test server runs on this machine's clock";
    db_detail::Statement today =
        DefaultDatabase()->Engine().Prepare(QStringLiteral("select current_date"), TStatementKind::Read);
    ASSERT_TRUE(today.Step());
    EXPECT_EQ(std::get<TDateTime>(today.Value(0, TFieldType::ftDate)).ToDate(), now.toLocalTime().date());
    EXPECT_EQ(now.toLocalTime().date(), QDate::currentDate());
}

RUN_ON_EACH_ENGINE(DayCountRefresh);
RUN_ON_EACH_ENGINE(SteppedRefresh);

} // namespace
