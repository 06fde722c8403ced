// The server engine over a real link that dies: the server in a network namespace of its own,
// the engine in the tests', a veth pair between them, and every packet into the server's side
// dropped. Only the kernel's TCP can tell this from a slow statement: its keepalives and user
// timeout, at the connection's defaults, find the network dead.
#include "db/server/server_wait.h"
#include "server_register.h"
#include "support/separate_network.h"
#include "support/throwaway_server.h"

#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DeadNetwork : public testing::Test {
  protected:
    void SetUp() override {
        try {
            network_ = std::make_unique<SeparateNetwork>();
        } catch (const std::runtime_error &refused) {
            GTEST_SKIP() << "network namespaces are not permitted here: " << refused.what();
        }
        server_ = std::make_unique<ThrowawayServer>();
        server_->RunInside(network_->Inside({}), network_->InsideAddress());
        server_->Start();
        // The tests' own connections go by the server's socket file, which no network cuts.
        RawConnection(server_->Connection(QStringLiteral("postgres")))
            .Exec(QStringLiteral("create database office"));
        other_ = std::make_unique<RawConnection>(server_->Connection(QStringLiteral("office")));
        register_ = MakeServerRegisterDatabase(QStringLiteral("host=%1 port=%2 user=%3 dbname=office")
                                                   .arg(network_->InsideAddress())
                                                   .arg(server_->Port())
                                                   .arg(QString::fromLatin1(ThrowawayServer::kRole)));
        register_->Connect();
    }
    void TearDown() override {
        db_detail::SetServerWaitHooks({}, {});
        register_.reset();
        other_.reset();
        server_.reset();
        network_.reset();
    }

    void Insert(const QString &taxNo) {
        TBulkStatement insert(*register_, QStringLiteral("insert into dat (qysh) values (:qysh)"));
        insert.Bind(0, taxNo);
        insert.Run();
    }
    QString Stored() {
        return other_->Scalar(QStringLiteral("select string_agg(qysh, ',' order by qysh) from dat"))
            .value_or(QString());
    }
    // The cause `work` met and how long it took to meet it.
    TDbErrorCause Timed(const std::function<void()> &work, qint64 *ms) {
        QElapsedTimer timer;
        timer.start();
        const TDbErrorCause cause = CauseOf(work);
        *ms = timer.elapsed();
        std::fprintf(stderr, "the dead network was found after %lld ms\n", static_cast<long long>(*ms));
        return cause;
    }

    std::unique_ptr<SeparateNetwork> network_;
    std::unique_ptr<ThrowawayServer> server_;
    std::unique_ptr<RawConnection> other_;
    std::shared_ptr<TDatabase> register_;
};

// The write's data is never acknowledged: the user timeout (15 s) ends the connection. The
// write is not sent again, and once the network is back the next one carries on.
TEST_F(DeadNetwork, AWriteSentIntoItIsUnconfirmedWithinTheUserTimeoutAndNeverSentTwice) {
    Insert(QStringLiteral("A1"));
    network_->Cut();
    qint64 ms = 0;
    EXPECT_EQ(Timed([&] { Insert(QStringLiteral("B2")); }, &ms), TDbErrorCause::Unconfirmed);
    EXPECT_GE(ms, 12000);
    EXPECT_LT(ms, 25000);
    network_->Mend();
    Insert(QStringLiteral("C3"));
    EXPECT_EQ(Stored(), QStringLiteral("A1,C3")) << "B2 never arrived and was never sent again";
}

// The statement went out and was acknowledged; the server works on it when the network dies.
// Nothing is left unacknowledged, so the keepalives (5 s quiet, probes 3 s apart) find it dead.
TEST_F(DeadNetwork, AWaitForAnAnswerEndsWhenTheKeepalivesGoUnanswered) {
    QElapsedTimer sent;
    bool cut = false;
    // The engine's own moment: a wait on the server that has lasted.
    db_detail::SetServerWaitHooks(
        [&] {
            if (!cut && sent.elapsed() >= 1000) {
                cut = true;
                network_->Cut();
            }
        },
        {});
    TBulkStatement slow(*register_, QStringLiteral("select pg_sleep(120)"), TStatementKind::Read);
    sent.start();
    qint64 ms = 0;
    // The read is tried once more on a new connection, which the dead network refuses within
    // the connect timeout (5 s).
    EXPECT_EQ(Timed([&] { slow.Next(); }, &ms), TDbErrorCause::Unreachable);
    EXPECT_TRUE(cut);
    EXPECT_GE(ms, 10000) << "a statement the server works on is not called dead early";
    EXPECT_LT(ms, 30000);
    network_->Mend();
    Insert(QStringLiteral("A1"));
    EXPECT_EQ(Stored(), QStringLiteral("A1"));
}

} // namespace
