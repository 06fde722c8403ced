// Officers of one office starting ruvo in the same moment, each a real process of its own over
// one register on the test server: one program's day-count refresh writes the day's counts, the
// others neither write, nor wait for it or on each other, nor tell anyone of it. A desk whose
// clock is off counts from the server's date all the same, and says so.
#include "real_program.h"

#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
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

    // Every statement that writes day counts leaves the connection it came from and the rows it
    // wrote, so that the writers can be counted.
    void CountWriters() {
        other.Exec(QStringLiteral("create table count_writes (pid int, rows bigint)"));
        other.Exec(QStringLiteral(
            "create function count_write() returns trigger language plpgsql as $$ begin "
            "insert into count_writes select pg_backend_pid(), count(*) from new_rows having count(*) > 0; "
            "return null; end $$"));
        other.Exec(QStringLiteral("create trigger count_writes after update on dat referencing new table as "
                                  "new_rows for each statement execute function count_write()"));
    }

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

// Samples, as often as the server answers, the register's connections waiting for a lock
// another holds (a row of a colleague's refresh step, say): the most seen at once.
class LockWaits {
  public:
    LockWaits(const QString &connection, const QString &database)
        : sampler_([this, connection, database] {
              RawConnection watch(connection);
              while (!stop_) {
                  const qint64 waiting = watch.Count(
                      QStringLiteral(
                          "select 1 from pg_stat_activity where datname = $1 and wait_event_type = 'Lock'"),
                      {database});
                  if (waiting > most_) most_ = waiting;
                  ++samples_;
              }
          }) {}
    ~LockWaits() { Stop(); }
    void Stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    qint64 Most() const { return most_; }
    qint64 Samples() const { return samples_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<qint64> most_{0}, samples_{0};
    std::thread sampler_;
};

TEST_F(OfficesStart, InTheSameMomentOneRefreshWritesTheDayAndNobodyIsToldOfALock) {
    CountWriters();
    std::vector<std::unique_ptr<ProgramInstall>> desks;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 0; i < kOfficers; ++i) {
        desks.push_back(std::make_unique<ProgramInstall>());
        programs.push_back(std::make_unique<QProcess>());
    }
    LockWaits waits(database.Connection(), database.Name());
    for (int i = 0; i < kOfficers; ++i)
        desks[size_t(i)]->Start(*programs[size_t(i)], {});

    QElapsedTimer waited;
    waited.start();
    while (StartedPrograms() < kOfficers && waited.elapsed() < 90000)
        QThread::msleep(100);
    waits.Stop();
    EXPECT_EQ(StartedPrograms(), kOfficers) << "not every program got through its start";

    EXPECT_EQ(
        other.Count(QStringLiteral("select 1 from dat where gmts is distinct from current_date - gmrq")), 0)
        << "every row's count is today's";
    EXPECT_EQ(other.Scalar(QStringLiteral("select gmts from dat where qysh = 'NODATE'")), std::nullopt);
    EXPECT_EQ(other.Scalar(QStringLiteral("select count(distinct pid) from count_writes")),
              QStringLiteral("1"))
        << "one program wrote the day's counts; the others wrote nothing";
    EXPECT_EQ(other.Scalar(QStringLiteral("select sum(rows) from count_writes")), QString::number(kRows))
        << "each row written once";
    EXPECT_GT(other.Count(QStringLiteral("select 1 from count_writes")), 1) << "in steps";
    EXPECT_GT(waits.Samples(), 10);
    EXPECT_EQ(waits.Most(), 0) << "a program waited on another's lock";

    for (auto &program : programs) {
        EXPECT_EQ(program->state(), QProcess::Running);
        program->kill();
        program->waitForFinished();
        const QString said = QString::fromUtf8(program->readAllStandardError());
        EXPECT_FALSE(said.contains(QStringLiteral("ruvo："))) << "a box was shown: " << said.toStdString();
    }
}

// libfaketime as the setup installs it, for whatever architecture this is.
QString FakeTimeLibrary() {
    for (const QFileInfo &dir :
         QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString library = dir.filePath() + QStringLiteral("/faketime/libfaketime.so.1");
        if (QFileInfo::exists(library)) return library;
    }
    return {};
}

// A desk whose clock is two days behind: the counts are the server's date's, not its own, and
// the desk is told once that its clock is off.
TEST_F(OfficesStart, ADeskWhoseClockIsOffCountsFromTheServersDateAndSaysSo) {
    const QString library = FakeTimeLibrary();
    ASSERT_FALSE(library.isEmpty()) << "libfaketime is missing: scripts/setup installs faketime";
    ProgramInstall desk;
    QProcess program;
    QProcessEnvironment env = desk.Environment();
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("-2d"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(desk.StartDirectory());
    program.start(desk.Program(), {});
    ASSERT_TRUE(program.waitForStarted());

    QString said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(QStringLiteral("本机时钟")) && waited.elapsed() < 60000 &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        said += QString::fromUtf8(program.readAllStandardError());
    }
    // A box's text reaches standard error behind "ruvo：".
    EXPECT_TRUE(said.contains(QStringLiteral("ruvo：本机时钟与登记簿服务器相差"))) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("相差")), 1) << "said once: " << said.toStdString();
    EXPECT_EQ(
        other.Count(QStringLiteral("select 1 from dat where gmts is distinct from current_date - gmrq")), 0)
        << "every row counted from the server's date";
    program.kill();
    program.waitForFinished();
}

} // namespace
