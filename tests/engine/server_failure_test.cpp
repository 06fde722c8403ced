// The server engine when the network or the server fails between the program and the
// server, through a proxy of the tests' own: a write is done at most once, a slow statement is
// waited for, and the next statement carries on once the server answers again.
#include "server_register.h"
#include "support/failing_proxy.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Short, to show that a slow statement outlives them and keep refused connections quick.
const QString kQuickToGiveUp =
    QStringLiteral(" tcp_user_timeout=1000 keepalives_idle=1 keepalives_interval=1 keepalives_count=2 "
                   "connect_timeout=2");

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
    TBulkStatement read(*register_, QStringLiteral("select qysh from dat"), TStatementKind::Read);
    ASSERT_TRUE(read.Next());
    EXPECT_EQ(read.Value(0, TFieldType::ftString), Variant(QStringLiteral("A1")));
    EXPECT_FALSE(read.Next());
    EXPECT_EQ(proxy_.AnswersLost(), 1);
}

// What the caller declared decides, not the text: a select that may write (a function with
// effects) is sent once.
TEST_F(ServerFailure, AStatementDeclaredAWriteIsNotSentAgainWhateverItsText) {
    Insert(QStringLiteral("A1"));
    proxy_.LoseNextAnswerTo({QStringLiteral("select")});
    TBulkStatement read(*register_, QStringLiteral("select qysh from dat"), TStatementKind::Write);
    EXPECT_EQ(CauseOf([&] { read.Next(); }), TDbErrorCause::Unconfirmed);
    EXPECT_EQ(proxy_.AnswersLost(), 1);
}

// A colleague's change placed in an open listing by its order: the server lost while the row's
// place is looked for leaves the listing as it was, the current row on a row of it.
TEST_F(ServerFailure, AKeyedReReadLostMidwayLeavesTheListingWhole) {
    for (const char *taxNo : {"A1", "B2", "C3"})
        Insert(QString::fromLatin1(taxNo));
    other_.Exec(QStringLiteral("update dat set gmrq = date '2026-01-01' + length(qysh) + ascii(qysh)"));
    TQuery listing;
    listing.Database = register_.get();
    listing.RequestLive = true;
    listing.SQL->Add(QStringLiteral("select * from dat order by gmrq"));
    listing.Open();
    listing.Last();
    const std::optional<qint64> last = listing.RowKey();
    ASSERT_TRUE(last);
    other_.Exec(QStringLiteral("update dat set gmrq = date '2025-01-01' where qysh = 'C3'"));
    proxy_.LoseNextAnswerTo({QStringLiteral("select \"gmrq\" from")}, true);
    EXPECT_EQ(CauseOf([&] { listing.RefreshRows({*last}); }), TDbErrorCause::Unreachable);
    EXPECT_EQ(proxy_.AnswersLost(), 1) << "lost while placing the row, after it was read";
    EXPECT_EQ(listing.RecordCount(), 3);
    EXPECT_EQ(listing.RecNo(), 3);
    EXPECT_EQ(listing.RowKey(), last);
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

// A statement the server works on is waited for, however short the user timeout: the
// kernel's keepalives are answered all the while. (A dead network: dead_network_test.cpp.)
TEST_F(ServerFailure, AStatementLongerThanTheUserTimeoutIsWaitedFor) {
    TBulkStatement slow(*register_, QStringLiteral("select pg_sleep(4), 'done'"), TStatementKind::Read);
    ASSERT_TRUE(slow.Next());
    EXPECT_EQ(slow.Value(1, TFieldType::ftString), Variant(QStringLiteral("done")));
}

} // namespace
