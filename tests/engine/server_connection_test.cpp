/*
 * Tests how the engine handles a lost server connection. Outside a transaction, a connection the
 * server ended is made again for the next statement. Inside one, the loss fails every later step.
 * The register's own notices are dropped, while other connections' notices arrive through the
 * event loop, also after a reconnection. A missing socket, an unknown role or a stopped server
 * each give their own error cause.
 */
#include "server_register.h"
#include "support/throwaway_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ServerConnection = ServerRegisterTest;

TEST_F(ServerConnection, AConnectionTheServerEndedIsMadeAgainForTheNextStatement) {
    AddRow(QStringLiteral("A1"));
    EndRegisterConnection();
    // The same statement, prepared on the connection that went, is prepared again.
    AddRow(QStringLiteral("A2"));
    EXPECT_EQ(Rows(), 2);
    TQuery listing;
    // A live listing, opened right after its connection was ended, so the open itself must connect
    // again and still see both rows.
    listing.RequestLive = true;
    listing.SQL->Add(QStringLiteral("select qysh from dat order by qysh"));
    EndRegisterConnection();
    listing.Open();
    EXPECT_EQ(listing.RecordCount(), 2);
}

TEST_F(ServerConnection, LostInsideATransactionFailsItWithoutARetry) {
    {
        TTransaction transaction(*register_);
        AddRow(QStringLiteral("A1"));
        EndRegisterConnection();
        // Inside a transaction the lost connection is not replaced behind its back: the statement
        // fails as Unreachable instead of being retried.
        EXPECT_EQ(CauseOf([&] { AddRow(QStringLiteral("A2")); }), TDbErrorCause::Unreachable);
        // Nothing more runs in it, not even on a new connection, until it is rolled back.
        EXPECT_EQ(CauseOf([&] { AddRow(QStringLiteral("A3")); }), TDbErrorCause::Unreachable);
        EXPECT_EQ(CauseOf([&] { transaction.Commit(); }), TDbErrorCause::Unreachable);
    }
    // With the transaction's scope left, the next statement connects again. A1, written inside the
    // failed transaction, is not stored, so only B1 is.
    AddRow(QStringLiteral("B1"));
    EXPECT_EQ(other_.Scalar(QStringLiteral("select string_agg(qysh, ',') from dat")), QStringLiteral("B1"));
}

TEST_F(ServerConnection, OwnNoticesAreDroppedAndOthersComeThroughTheEventLoop) {
    int calls = 0;
    register_->Listen(QStringLiteral("ruvo_dat"), [&](const std::vector<qint64> &) { ++calls; });
    AddRow(QStringLiteral("A1"));
    // Gives a notice from the register's own insert the chance to arrive; the count stays 0
    // because such notices are dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    other_.Exec(QStringLiteral("insert into dat (qysh) values ('B1')"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);

    // Listening again on the new connection after the old one was ended.
    EndRegisterConnection();
    // Lets the engine meet the ended connection before A2, so listening must carry over to the new
    // connection for B2 to be heard.
    QCoreApplication::processEvents();
    AddRow(QStringLiteral("A2"));
    // A2 is the register's own change and is dropped, so B2 alone raises the count to exactly 2.
    other_.Exec(QStringLiteral("insert into dat (qysh) values ('B2')"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 1; }));
    EXPECT_EQ(calls, 2);
}

TEST_F(ServerConnection, ANoticeWaitingWhileAStatementRunsIsDeliveredAfterIt) {
    int calls = 0;
    register_->Listen(QStringLiteral("ruvo_dat"), [&](const std::vector<qint64> &) { ++calls; });
    other_.Exec(QStringLiteral("insert into dat (qysh) values ('B1')"));
    // Read off the socket by the statement, not by the event loop: still not called inside it.
    TBulkStatement sleep(*register_, QStringLiteral("select pg_sleep(0.2)"));
    sleep.Run();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }));
}

TEST(ServerAway, NoServerAtTheSocketIsUnreachableAndNamedByItsFolder) {
    QTemporaryDir nowhere;
    const auto database =
        TDatabase::Server(QStringLiteral("host=%1 dbname=reg user=officer").arg(nowhere.path()));
    EXPECT_EQ(database->Describe(), QStringLiteral("服务器 %1 上的数据库 reg").arg(nowhere.path()));
    EXPECT_EQ(CauseOf([&] { database->Connect(); }), TDbErrorCause::Unreachable);
    EXPECT_FALSE(database->Connected());
}

TEST(ServerAway, ARoleTheServerDoesNotKnowIsARefusedLogin) {
    ServerDatabase server;
    // The appended user= names a role the server lacks, which is told apart from an unreachable
    // server.
    const auto database = TDatabase::Server(server.Connection() + QStringLiteral(" user=no_such_officer"));
    EXPECT_EQ(CauseOf([&] { database->Connect(); }), TDbErrorCause::LoginRefused);
}

TEST(ServerAway, AStoppedServerFailsTheStatementAndTheNextOneAfterItsRestartWorks) {
    ThrowawayServer server;
    server.Start();
    const auto database = MakeServerRegisterDatabase(server.Connection(QStringLiteral("postgres")));
    const auto add = [&](const QString &taxNo) {
        TBulkStatement insert(*database, QStringLiteral("insert into dat (qysh) values (:qysh)"));
        insert.Bind(0, taxNo);
        insert.Run();
    };
    add(QStringLiteral("A1"));
    server.Stop();
    // The write with the server down must throw; reaching the next line means it did not.
    try {
        add(QStringLiteral("A2"));
        ADD_FAILURE() << "written with the server stopped";
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Cause(), TDbErrorCause::Unreachable);
        EXPECT_FALSE(error.Message().isEmpty());
    }
    server.Start();
    add(QStringLiteral("A3"));
    // A separate connection checks the stored rows: A2 is absent, A3 went through after the
    // restart.
    RawConnection check(server.Connection(QStringLiteral("postgres")));
    EXPECT_EQ(check.Scalar(QStringLiteral("select string_agg(qysh, ',' order by qysh) from dat")),
              QStringLiteral("A1,A3"));
}

} // namespace
