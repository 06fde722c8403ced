// The server engine when the network or the server fails between the program and the
// server, through a proxy of the tests' own: a write is done at most once, a wait on a dead
// network is bounded, and the next statement carries on once the server answers again.
#include "server_register.h"
#include "support/failing_proxy.h"

#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Short enough that dead-network cases keep the suite quick; the default has its own test.
const QString kQuickToGiveUp = QStringLiteral(" tcp_user_timeout=1000 connect_timeout=2");

class ServerFailure : public testing::Test {
  public:
    explicit ServerFailure(const QString &extra = kQuickToGiveUp)
        : register_(MakeServerRegisterDatabase(proxy_.Connection(server_.Name()) + extra)) {
        register_->Connect();
        SetDefaultDatabase(register_);
    }
    ~ServerFailure() override { SetDefaultDatabase(nullptr); }

    void Run(const QString &sql, const QString &taxNo = {}) {
        TBulkStatement statement(*register_, sql);
        if (!taxNo.isNull()) statement.Bind(0, taxNo);
        statement.Run();
    }
    void Insert(const QString &taxNo) { Run(QStringLiteral("insert into dat (qysh) values (:qysh)"), taxNo); }
    QString Stored() {
        return other_
            .Scalar(QStringLiteral("select string_agg(qysh||'/'||coalesce(qymc,''), ',' order by qysh) "
                                   "from dat"))
            .value_or(QString());
    }
    // The cause the work met, and the time it took to meet it.
    TDbErrorCause Timed(const std::function<void()> &work, qint64 *ms) {
        QElapsedTimer timer;
        timer.start();
        const TDbErrorCause cause = CauseOf(work);
        *ms = timer.elapsed();
        return cause;
    }

  protected:
    ServerDatabase server_;
    FailingProxy proxy_{SharedServerPort()};
    std::shared_ptr<TDatabase> register_;
    RawConnection other_{server_.Connection()};
};

struct LostAnswer {
    const char *name;
    const char *kind; // the statement whose answer the proxy keeps
    std::function<void(ServerFailure &)> write;
    const char *stored; // once, whatever became of the answer
};

void PrintTo(const LostAnswer &answer, std::ostream *os) {
    *os << answer.name;
}

class LostAnswers : public ServerFailure, public testing::WithParamInterface<LostAnswer> {};

TEST_P(LostAnswers, AWriteWhoseAnswerWasLostIsNeitherDoneAgainNorTakenForFailed) {
    Insert(QStringLiteral("A1"));
    proxy_.LoseNextAnswerTo({QString::fromLatin1(GetParam().kind)});
    EXPECT_EQ(CauseOf([&] { GetParam().write(*this); }), TDbErrorCause::Unconfirmed);
    EXPECT_EQ(proxy_.AnswersLost(), 1);
    const QString once = QString::fromUtf8(GetParam().stored);
    EXPECT_EQ(Stored(), once);
    // The next statement carries on over a new connection.
    Insert(QStringLiteral("Z9"));
    EXPECT_EQ(Stored(), once.isEmpty() ? QStringLiteral("Z9/") : once + QStringLiteral(",Z9/"));
}

INSTANTIATE_TEST_SUITE_P(
    Server, LostAnswers,
    testing::Values(LostAnswer{"Insert", "insert", [](ServerFailure &f) { f.Insert(QStringLiteral("B2")); },
                               "A1/,B2/"},
                    LostAnswer{"Update", "update",
                               [](ServerFailure &f) {
                                   f.Run(QStringLiteral("update dat set qymc='甲' where qysh=:qysh"),
                                         QStringLiteral("A1"));
                               },
                               "A1/甲"},
                    LostAnswer{"Delete", "delete",
                               [](ServerFailure &f) {
                                   f.Run(QStringLiteral("delete from dat where qysh=:qysh"),
                                         QStringLiteral("A1"));
                               },
                               ""},
                    LostAnswer{"Commit", "commit",
                               [](ServerFailure &f) {
                                   TTransaction transaction(*DefaultDatabase());
                                   f.Insert(QStringLiteral("C1"));
                                   f.Insert(QStringLiteral("C2"));
                                   transaction.Commit();
                               },
                               "A1/,C1/,C2/"}),
    [](const testing::TestParamInfo<LostAnswer> &info) { return std::string(info.param.name); });

TEST_F(ServerFailure, AReadWhoseAnswerWasLostIsReadAgain) {
    Insert(QStringLiteral("A1"));
    proxy_.LoseNextAnswerTo({QStringLiteral("select")});
    TBulkStatement read(*register_, QStringLiteral("select qysh from dat"));
    ASSERT_TRUE(read.Next());
    EXPECT_EQ(read.Value(0, TFieldType::ftString), Variant(QStringLiteral("A1")));
    EXPECT_FALSE(read.Next());
    EXPECT_EQ(proxy_.AnswersLost(), 1);
}

TEST_F(ServerFailure, AStoppedServerIsUnreachableAtOnceAndTheNextStatementAfterItCarriesOn) {
    Insert(QStringLiteral("A1"));
    proxy_.Refuse();
    qint64 ms = 0;
    EXPECT_EQ(Timed([&] { Insert(QStringLiteral("B2")); }, &ms), TDbErrorCause::Unreachable);
    EXPECT_EQ(Timed([&] { Run(QStringLiteral("select qysh from dat")); }, &ms), TDbErrorCause::Unreachable);
    proxy_.Forward();
    Insert(QStringLiteral("B2"));
    EXPECT_EQ(Stored(), QStringLiteral("A1/,B2/"));
}

// A write sent into a dead network may yet arrive: it is never sent again, and once the
// network is back the register holds it once.
TEST_F(ServerFailure, ADeadNetworkIsGivenUpWithinTheUserTimeoutAndTheWriteIsStoredOnce) {
    Insert(QStringLiteral("A1"));
    proxy_.GoDead();
    qint64 ms = 0;
    EXPECT_EQ(Timed([&] { Insert(QStringLiteral("B2")); }, &ms), TDbErrorCause::Unconfirmed);
    EXPECT_LT(ms, 8000);
    // A read is given up as well: a new connection would only wait as long again.
    EXPECT_EQ(Timed([&] { Run(QStringLiteral("select qysh from dat")); }, &ms), TDbErrorCause::Unreachable);
    EXPECT_LT(ms, 10000);
    proxy_.Forward();
    Insert(QStringLiteral("C3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Stored() == QStringLiteral("A1/,B2/,C3/"); }, 10000))
        << Stored().toStdString();
}

class DefaultPatience : public ServerFailure {
  protected:
    DefaultPatience() : ServerFailure(QString()) {}
};

// Without settings of its own, a connection whose network died is reported in about 15 s,
// not after TCP's quarter of an hour.
TEST_F(DefaultPatience, ADeadNetworkIsReportedWithinAboutFifteenSeconds) {
    Insert(QStringLiteral("A1"));
    proxy_.GoDead();
    qint64 ms = 0;
    EXPECT_EQ(Timed([&] { Insert(QStringLiteral("B2")); }, &ms), TDbErrorCause::Unconfirmed);
    EXPECT_GE(ms, 14000);
    EXPECT_LT(ms, 25000);
    std::fprintf(stderr, "a dead connection was reported after %lld ms\n", static_cast<long long>(ms));
    proxy_.Forward();
}

} // namespace
