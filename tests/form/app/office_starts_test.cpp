// Officers of one office starting ruvo in the same moment, each a real process of its own over
// one register on the test server: one day-count refresh writes the day's counts, the others
// neither wait for it nor tell anyone of it.
#include "real_program.h"

#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kOfficers = 4;
constexpr int kRows = 50000; // enough for a refresh to take a while, so that the starts meet

class OfficesStart : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeServerRegisterDatabase(database.Connection())->Connect();
        // Yesterday's counts: every row with a date is a day behind.
        other.Exec(QStringLiteral("insert into dat (qysh, gmrq, gmts, glry) "
                                  "select 'T' || i, current_date - i % 70, i % 70 - 1, '官' || i % 30 "
                                  "from generate_series(1, $1::int) i"),
                   {QString::number(kRows)});
        other.Exec(QStringLiteral("insert into dat (qysh) values ('NODATE')"));
        qputenv("RUVO_REGISTER", database.Connection().toUtf8());
    }
    void TearDown() override { qunsetenv("RUVO_REGISTER"); }

    // Connections that have opened the listing: their program got through its start.
    qint64 StartedPrograms() {
        return other.Count(
            QStringLiteral("select 1 from pg_stat_activity where datname = $1 and state = 'idle' "
                           "and query ilike 'select id%'"),
            {database.Name()});
    }

    ServerDatabase database;
    RawConnection other{database.Connection()};
};

TEST_F(OfficesStart, InTheSameMomentOneRefreshWritesTheDayAndNobodyIsToldOfALock) {
    std::vector<std::unique_ptr<ProgramInstall>> desks;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 0; i < kOfficers; ++i) {
        desks.push_back(std::make_unique<ProgramInstall>());
        programs.push_back(std::make_unique<QProcess>());
    }
    for (int i = 0; i < kOfficers; ++i)
        desks[size_t(i)]->Start(*programs[size_t(i)], {});

    QElapsedTimer waited;
    waited.start();
    while (StartedPrograms() < kOfficers && waited.elapsed() < 90000)
        QThread::msleep(100);
    EXPECT_EQ(StartedPrograms(), kOfficers) << "not every program got through its start";

    EXPECT_EQ(
        other.Count(QStringLiteral("select 1 from dat where gmts is distinct from current_date - gmrq")), 0)
        << "every row's count is today's";
    EXPECT_EQ(other.Scalar(QStringLiteral("select gmts from dat where qysh = 'NODATE'")), std::nullopt);
    EXPECT_EQ(
        other.Scalar(QStringLiteral("select count(distinct xmin::text) from dat where gmrq is not null")),
        QStringLiteral("1"))
        << "one refresh wrote the day's counts; the later ones wrote nothing";

    for (auto &program : programs) {
        EXPECT_EQ(program->state(), QProcess::Running);
        program->kill();
        program->waitForFinished();
        const QString said = QString::fromUtf8(program->readAllStandardError());
        EXPECT_FALSE(said.contains(QStringLiteral("ruvo："))) << "a box was shown: " << said.toStdString();
    }
}

} // namespace
