// The day-count refresh writes only the rows whose count is not today's already, and on a
// server register one connection at a time runs it.
#include "db/engine.h"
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

RUN_ON_EACH_ENGINE(DayCountRefresh);

} // namespace
