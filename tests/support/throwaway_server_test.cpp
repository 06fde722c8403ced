// The test server itself: made, reached through its socket only, stopped and started
// again with its data, removed at the end; and the databases tests make on the shared one.
#include "support/raw_connection.h"
#include "support/shared_server.h"
#include "support/throwaway_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stop must keep the data folder so that Start brings the same table back, and destroying the
// object at the closing brace must remove that folder.
TEST(ThrowawayServer, KeepsItsDataAcrossARestartAndLeavesNothingBehind) {
    QString folder;
    {
        ThrowawayServer server;
        server.Start();
        folder = server.Folder();
        // The socket file is named after the TCP port, so the port read back here also finds the
        // socket in the folder.
        ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/.s.PGSQL.%1").arg(server.Port())))
            << "the socket is in its folder";
        {
            // The connection lives in its own scope so that it is closed before Stop is called.
            RawConnection conn(server.Connection(QStringLiteral("postgres")));
            // TCP on this machine only, for the tests' own proxies.
            EXPECT_EQ(conn.Scalar(QStringLiteral("show listen_addresses")), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(conn.Scalar(
                          QStringLiteral("select rolsuper::text from pg_roles where rolname = current_user")),
                      QStringLiteral("true"));
            conn.Exec(QStringLiteral("create table kept (v text)"));
            // A non-Latin value bound as a parameter checks that the text itself comes back
            // unchanged after the restart, not only the table.
            conn.Exec(QStringLiteral("insert into kept values ($1)"), {QStringLiteral("税号")});
        }
        server.Stop();
        EXPECT_FALSE(server.Running());
        // With the server stopped, opening a connection is expected to throw std::runtime_error.
        EXPECT_THROW(RawConnection(server.Connection(QStringLiteral("postgres"))), std::runtime_error);
        server.Start();
        RawConnection again(server.Connection(QStringLiteral("postgres")));
        EXPECT_EQ(again.Scalar(QStringLiteral("select v from kept")), QStringLiteral("税号"));
    }
    // The folder name was saved before the scope, and once the server object is destroyed nothing
    // may remain at that path.
    EXPECT_FALSE(QFile::exists(folder));
}

TEST(SharedServer, GivesEachTestAnEmptyDatabaseDroppedEvenWhileConnected) {
    RawConnection admin(SharedServerConnection() + QStringLiteral(" dbname=postgres"));
    const QString exists = QStringLiteral("select 1 from pg_database where datname = $1");
    QString name;
    {
        // Two databases made together must get different names, and name keeps the first one's so
        // that its drop can be checked after the scope.
        ServerDatabase first;
        ServerDatabase second;
        name = first.Name();
        EXPECT_NE(first.Name(), second.Name());
        EXPECT_EQ(admin.Count(exists, {name}), 1);
        RawConnection open(first.Connection());
        EXPECT_EQ(open.Scalar(QStringLiteral("select current_database()")), name);
        EXPECT_EQ(open.Count(QStringLiteral("select 1 from pg_tables where schemaname = 'public'")), 0);
    }
    // Once both ServerDatabase objects are gone, the admin connection must no longer find the
    // first name in pg_database.
    EXPECT_EQ(admin.Count(exists, {name}), 0);
}

TEST(RawConnection, BindsValuesAndReportsTheServersErrorCode) {
    ServerDatabase database;
    RawConnection conn(database.Connection());
    conn.Exec(QStringLiteral("create table t (k text unique, v text)"));
    // The first value looks like SQL with a quote in it, and bound as a parameter it must be
    // stored as plain text; the null QString must arrive as SQL null.
    conn.Exec(QStringLiteral("insert into t values ($1, $2)"),
              {QStringLiteral("a'; drop table t; --"), QString()});
    EXPECT_EQ(conn.Count(QStringLiteral("select 1 from t where v is null")), 1);
    EXPECT_EQ(conn.Scalar(QStringLiteral("select v from t")), std::nullopt);
    // Inserting the same key again breaks the unique constraint, so ErrorCode must return the
    // server's SQLSTATE 23505, while a statement that succeeds gives an empty string.
    EXPECT_EQ(
        conn.ErrorCode(QStringLiteral("insert into t values ($1)"), {QStringLiteral("a'; drop table t; --")}),
        QStringLiteral("23505"));
    EXPECT_EQ(conn.ErrorCode(QStringLiteral("select 1")), QString());
}

// The ctest fixture's program: start writes where the server is, stop removes it all.
TEST(TestServerFixture, StartWritesTheConnectionAndStopRemovesTheServer) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("server.conf"));
    // Runs the program named by RUVO_TEST_SERVER_FIXTURE with a command and the file path, allows
    // it up to two minutes, and shows its standard error when it exits nonzero.
    auto run = [&](const char *command) {
        QProcess process;
        process.start(QStringLiteral(RUVO_TEST_SERVER_FIXTURE), {QString::fromLatin1(command), file});
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    run("start");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file holds the connection string on its first line and the server folder on its second.
    const QString connection = QString::fromUtf8(written.readLine()).trimmed();
    const QString folder = QString::fromUtf8(written.readLine()).trimmed();
    written.close();
    EXPECT_EQ(
        RawConnection(connection + QStringLiteral(" dbname=postgres")).Scalar(QStringLiteral("select 1")),
        QStringLiteral("1"));
    // Stop must remove both the server folder and the file that start wrote, after which the same
    // connection string can no longer connect.
    run("stop");
    EXPECT_FALSE(QFile::exists(folder));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_THROW(RawConnection(connection + QStringLiteral(" dbname=postgres")), std::runtime_error);
}

} // namespace
