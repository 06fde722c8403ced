// The server register's change notice names the rows a statement changed, so that another
// officer's listing reads just those; a change of many rows, or of none, says so.
#include "server_register.h"
#include "support/throwaway_server.h"

#include <QCoreApplication>
#include <QTest>

namespace {

class ChangeNotice : public ServerRegisterTest {
  protected:
    ChangeNotice() {
        register_->Listen(QString::fromLatin1(kRegisterChannel),
                          [this](const std::vector<qint64> &keys) { heard.push_back(keys); });
    }
    qint64 KeyOf(const QString &taxNo) {
        return other_.Scalar(QStringLiteral("select id from dat where qysh=$1"), {taxNo})->toLongLong();
    }
    // What the next delivery names.
    std::optional<std::vector<qint64>> Next() {
        if (!QTest::qWaitFor([&] { return !heard.empty(); }, 10000)) return std::nullopt;
        std::vector<qint64> keys = heard.front();
        heard.erase(heard.begin());
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    std::vector<std::vector<qint64>> heard;
    int lost = 0;
};

TEST_F(ChangeNotice, NamesTheRowsAnInsertAnUpdateOrADeleteChanged) {
    other_.Exec(QStringLiteral("insert into dat (qysh) values ('A'), ('B'), ('C')"));
    const qint64 a = KeyOf(QStringLiteral("A")), b = KeyOf(QStringLiteral("B")),
                 c = KeyOf(QStringLiteral("C"));
    EXPECT_EQ(Next(), (std::vector<qint64>{a, b, c}));

    other_.Exec(QStringLiteral("update dat set gmrq = current_date where qysh in ('A', 'C')"));
    EXPECT_EQ(Next(), (std::vector<qint64>{a, c}));

    other_.Exec(QStringLiteral("delete from dat where qysh = 'B'"));
    EXPECT_EQ(Next(), (std::vector<qint64>{b}));
}

TEST_F(ChangeNotice, ManyRowsOrATruncationNameNoneAndAStatementThatChangedNothingSaysNothing) {
    other_.Exec(QStringLiteral("insert into dat (qysh) select 'T' || i from generate_series(1, 150) i"));
    EXPECT_EQ(Next(), std::vector<qint64>{}) << "150 keys are more than a notice names";

    other_.Exec(QStringLiteral("update dat set qymc = 'x' where qysh = 'NONE'"));
    other_.Exec(QStringLiteral("truncate dat"));
    EXPECT_EQ(Next(), std::vector<qint64>{});
    QTest::qWait(200);
    EXPECT_TRUE(heard.empty()) << "the update that changed no row sent a notice";
}

TEST_F(ChangeNotice, ARegisterMadeByAnEarlierVersionGetsTheNamingNotice) {
    // The earlier notice: one per statement, naming nothing.
    for (const char *sql : {"drop trigger dat_rows_inserted on dat", "drop trigger dat_rows_updated on dat",
                            "drop trigger dat_rows_deleted on dat", "drop trigger dat_truncated on dat",
                            "create or replace function ruvo_dat_changed() returns trigger language plpgsql as "
                            "$$begin perform pg_notify('ruvo_dat', ''); return null; end$$",
                            "create trigger dat_changed after insert or update or delete or truncate on dat "
                            "for each statement execute function ruvo_dat_changed()"})
        other_.Exec(QString::fromLatin1(sql));
    std::shared_ptr<TDatabase> again = MakeServerRegisterDatabase(server_.Connection());
    again->Connect();
    EXPECT_EQ(other_.Count(QStringLiteral("select 1 from pg_trigger where tgname = 'dat_changed'")), 0);
    other_.Exec(QStringLiteral("insert into dat (qysh) values ('A')"));
    EXPECT_EQ(Next(), (std::vector<qint64>{KeyOf(QStringLiteral("A"))}));
}

// The listening connection ended by the server while the program does nothing: it is told,
// the connection is made again by itself, and the listener hears that everything is to be read
// again, since the change made in the gap was said to nobody. Then notices come as before.
TEST_F(ChangeNotice, AfterTheConnectionWasEndedAndMadeAgainByItselfEverythingIsToBeReadAgain) {
    register_->WhenConnectionLost([this] { ++lost; });
    EndRegisterConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost == 1; }, 10000)) << "an idle engine notices";
    ASSERT_EQ(Next(), std::vector<qint64>{}) << "made again, everything to be read";
    other_.Exec(QStringLiteral("insert into dat (qysh) values ('A')"));
    EXPECT_EQ(Next(), (std::vector<qint64>{KeyOf(QStringLiteral("A"))}));
    EXPECT_EQ(lost, 1);
}

// A reconnection the program's own statement makes tells the listeners the same.
TEST_F(ChangeNotice, AStatementThatMakesTheConnectionAgainHasEverythingReadAgain) {
    EndRegisterConnection();
    AddRow(QStringLiteral("B")); // never sent on the old connection: sent on the new one
    EXPECT_EQ(Next(), std::vector<qint64>{});
    EXPECT_EQ(Rows(), 1);
}

// A server restarted under an idle program: the engine keeps trying while it is down, connects
// again by itself once it is up, and has everything read again.
TEST(ServerRestart, AnIdleEngineConnectsAgainByItselfAndHasEverythingReadAgain) {
    ThrowawayServer server;
    server.Start();
    RawConnection(server.Connection(QStringLiteral("postgres")))
        .Exec(QStringLiteral("create database office"));
    std::shared_ptr<TDatabase> office =
        MakeServerRegisterDatabase(server.Connection(QStringLiteral("office")));
    int lost = 0;
    std::vector<std::vector<qint64>> heard;
    office->Listen(QString::fromLatin1(kRegisterChannel),
                   [&](const std::vector<qint64> &keys) { heard.push_back(keys); });
    office->WhenConnectionLost([&] { ++lost; });
    office->Connect();

    server.Stop();
    // Told once it was found gone, and tried at once then, in vain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost == 1; }, 10000));
    server.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.empty(); }, 10000)) << "connected again by itself";
    EXPECT_EQ(heard.front(), std::vector<qint64>{});
    RawConnection(server.Connection(QStringLiteral("office")))
        .Exec(QStringLiteral("insert into dat (qysh) values ('A')"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2 && heard.back().size() == 1; }, 10000))
        << "notices come again";
    EXPECT_EQ(lost, 1);
}

} // namespace
