// A register on a primary server with a streaming standby: the primary lost, the standby
// promoted, the officer's next action reaches the new primary with nothing lost on the way.
#include "program_grid.h"

#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/throwaway_server.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace {

class Failover : public ProgramGridTest {
  protected:
    void SetUp() override {
        primary.AllowStandbys();
        primary.Start();
        RawConnection(primary.Connection(QStringLiteral("postgres")))
            .Exec(QStringLiteral("create database office"));
        MakeServerRegisterDatabase(primary.Connection(QStringLiteral("office")))->Connect();
        RawConnection(primary.Connection(QStringLiteral("office")))
            .Exec(QStringLiteral(
                "insert into dat (qysh, qymc, gmrq, gmts) "
                "select 'OLD' || i, '旧企业', current_date - i, i from generate_series(1, 20) i"));
        standby.StartAsStandbyOf(primary);
        // The standby has caught up with everything saved so far.
        RawConnection replica(standby.Connection(QStringLiteral("office")));
        QElapsedTimer waited;
        waited.start();
        while (replica.Count(QStringLiteral("select 1 from dat")) < 20 && waited.elapsed() < 20000)
            QThread::msleep(100);
        ASSERT_EQ(replica.Count(QStringLiteral("select 1 from dat")), 20);
        // libpq tries the hosts in turn and keeps the one that takes writes.
        qputenv("RUVO_REGISTER",
                QStringLiteral("host=%1,%2 port=%3,%4 user=%5 dbname=office "
                               "target_session_attrs=read-write")
                    .arg(primary.Folder(), standby.Folder())
                    .arg(primary.Port())
                    .arg(standby.Port())
                    .arg(QString::fromLatin1(ThrowawayServer::kRole))
                    .toUtf8());
    }
    void TearDown() override {
        program.reset();
        SetDefaultDatabase(nullptr);
        qunsetenv("RUVO_REGISTER");
    }

    ThrowawayServer primary, standby;
};

TEST_F(Failover, TheNextActionReachesThePromotedStandbyWithTheTypedEntrySavedAndNoticesRenewed) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(form->Query1->Active());
    Click(form->SpeedButton1); // entry mode
    ASSERT_EQ(form->Query1->RecordCount(), 20);
    Type(QStringLiteral("91110000NEW"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("新企业"));
    const QStringList typed = {form->Edit1->Text(), form->Edit2->Text()};

    primary.Stop();
    standby.Promote();
    EXPECT_EQ((QStringList{form->Edit1->Text(), form->Edit2->Text()}), typed) << "the typing is kept";

    Click(form->BitBtn1);
    RawConnection promoted(standby.Connection(QStringLiteral("office")));
    EXPECT_EQ(promoted.Scalar(QStringLiteral("select qymc from dat where qysh = '91110000NEW'")),
              QStringLiteral("新企业"))
        << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->Edit1->Text().isEmpty()) << "saved, the entry row is cleared";
    EXPECT_EQ(promoted.Count(QStringLiteral("select 1 from dat where qysh like 'OLD%'")), 20)
        << "everything saved before the loss is there";

    // Another officer's save on the new primary reaches this listing: it listens there now.
    Click(form->SpeedButton3);
    ASSERT_EQ(form->Query1->RecordCount(), 21);
    promoted.Exec(QStringLiteral(
        "insert into dat (qysh, qymc, gmrq, gmts) values ('OTHER', '别人的', current_date - 60, 60)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Query1->RecordCount() == 22; }, 15000))
        << "no notice came from the new primary";
    EXPECT_TRUE(QTest::qWaitFor([&] { return AlertLevel == 3; }, 15000));
    for (const QString &text : boxes.Texts())
        ADD_FAILURE() << "box: " << text.toStdString();
}

} // namespace
