/*
 * Runs the program as a child process from a copy in the test folder, with every display variable
 * removed and the data and config homes redirected into that folder. It then checks the exit code,
 * the summary on stdout, the refused lines on stderr, and the register rows that are left. The
 * exit codes tested are 0 when work was done, 1 when nothing was done, and 2 for a refused command
 * line. ServerTransferCommand fills server from a ServerDatabase, so the same Run sends the
 * program to that server through RUVO_REGISTER instead of to the file beside the copy. WaitFor
 * polls a condition for the one test that must watch a lock while the program runs.
 */
#include "support/raw_connection.h"
#include "support/shared_server.h"
#include "transfer_files.h"

#include <QFile>
#include <QDate>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The condition is checked before the deadline, so a condition that already holds returns true
// even with a zero timeout. It returns false only when the deadline has passed and the condition
// is still false, checking every 50 ms.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// The program copied into a folder beside its register, run from the command line with no
// display at all: a window would abort it.
class TransferCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program is copied next to the folder's register, because these tests expect it to
        // find dat.sqlite beside itself.
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUVO_EXE), folder.FilePath(QStringLiteral("ruvo"))));
    }
    int Run(const QStringList &arguments) {
        QProcess ruvo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no DISPLAY or WAYLAND_DISPLAY and xcb forced, Qt has no display to connect to, so
        // any command path that opens a window makes the run fail.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Where a program without a register beside it would keep one: never the user's own.
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.FilePath(QStringLiteral("data")));
        // Nor the user's settings or chosen server: the register is the test's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.FilePath(QStringLiteral("config")));
        // An inherited RUVO_REGISTER is dropped so a developer's environment cannot send the run
        // to a server. It is set only when a test has filled server.
        env.remove(QStringLiteral("RUVO_REGISTER"));
        if (!server.isEmpty()) env.insert(QStringLiteral("RUVO_REGISTER"), server);
        ruvo.setProcessEnvironment(env);
        // The working directory is kept away from the folder, so the program has to find its
        // register by its own location and not by the current directory.
        ruvo.setWorkingDirectory(QDir::tempPath()); // not the register's folder
        ruvo.start(folder.FilePath(QStringLiteral("ruvo")), arguments);
        EXPECT_TRUE(ruvo.waitForFinished(60000));
        out = QString::fromUtf8(ruvo.readAllStandardOutput());
        err = QString::fromUtf8(ruvo.readAllStandardError());
        // A crash returns -1, so it can never pass for exit code 0, 1 or 2. The output is read
        // even if waitForFinished timed out.
        return ruvo.exitStatus() == QProcess::NormalExit ? ruvo.exitCode() : -1;
    }
    // This always writes in.csv and overwrites any earlier input; the RefusedCommandLine table
    // relies on that name.
    QString Input(const QByteArray &bytes) { return folder.WriteFile(QStringLiteral("in.csv"), bytes); }

    TransferFolder folder;
    QString server; // the register chosen on a server, if any
    QString out, err;
};

TEST_F(TransferCommand, ImportReportsTheSummaryAndEachRefusedLine) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("旧"));
    const QString file = Input(QStringLiteral("企业税号,企业名称\n91a000000000000,新\n,无\n91B000000000000,乙\n").toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户，更新 1 户，未变 0 户，拒绝 1 行"))) << out.toStdString();
    // stderr holds the refused line and nothing else, so the summary is printed to stdout only.
    EXPECT_EQ(err, QStringLiteral("第 3 行：没有企业税号\n"));
    EXPECT_EQ(folder.Rows(), (QStringList{"91A000000000000|新|||||", "91B000000000000|乙|||||"}));
}

TEST_F(TransferCommand, DryRunWritesNothing) {
    // qysh is accepted as a header alongside the spelled-out column titles.
    const QString file = Input("qysh\n91A000000000000\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file, QStringLiteral("--dry-run")}), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户")));
    EXPECT_TRUE(folder.Rows().isEmpty());
}

// A trial run without any register must not create one either beside the program or in the
// fallback data folder.
TEST_F(TransferCommand, DryRunWithoutARegisterMakesNone) {
    ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("dat.sqlite"))));
    const QString file = Input("qysh\n91A000000000000\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file, QStringLiteral("--dry-run")}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户")));
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("dat.sqlite"))));
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("data/ruvo/dat.sqlite"))));
}

TEST_F(TransferCommand, ImportWithoutARegisterBesideTheProgramGoesToTheUsersDataFolder) {
    ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("dat.sqlite"))));
    const QString file = Input("qysh\n91A000000000000\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 0) << err.toStdString();
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("dat.sqlite"))));
    // Without a register beside the copy, the register is created at
    // XDG_DATA_HOME/ruvo/dat.sqlite, which lies inside the test folder.
    EXPECT_TRUE(QFile::exists(folder.FilePath(QStringLiteral("data/ruvo/dat.sqlite"))));
}

TEST_F(TransferCommand, NothingDoneGivesOneAndTheReason) {
    const QString file = Input("no,header,here\n");
    // A file with no recognised header gives exit code 1, the reason on stderr, and an empty
    // stdout.
    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("没有找到标题行"))) << err.toStdString();
    EXPECT_TRUE(out.isEmpty());
    // An export path with an unsupported extension is also refused with code 1, and the message
    // names .xlsx as an accepted form.
    EXPECT_EQ(Run({QStringLiteral("--export"), folder.FilePath(QStringLiteral("out.pdf"))}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral(".xlsx")));
}

// A mistyped command line does nothing at all: no import, no export, no register made.
class RefusedCommandLine : public TransferCommand, public ::testing::WithParamInterface<QStringList> {};

TEST_P(RefusedCommandLine, GivesTheUsageAndCodeTwoAndTouchesNothing) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("旧"));
    Input(QStringLiteral("企业税号,企业名称\n91A000000000000,新\n91B000000000000,乙\n").toUtf8());
    QStringList arguments = GetParam();
    // IN and OUT are placeholders that become the folder's in.csv and out.csv, so each table entry
    // stays independent of the folder path.
    arguments.replaceInStrings(QStringLiteral("IN"), folder.FilePath(QStringLiteral("in.csv")));
    arguments.replaceInStrings(QStringLiteral("OUT"), folder.FilePath(QStringLiteral("out.csv")));
    EXPECT_EQ(Run(arguments), 2) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("用法：ruvo"))) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    // The stored row keeps its old name, which shows that the 新 line in the input was never
    // imported.
    EXPECT_EQ(folder.Rows(), QStringList{"91A000000000000|旧|||||"});
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("out.csv"))));
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("data/ruvo/dat.sqlite"))));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCommandLine,
                         ::testing::Values(QStringList{"--import", "IN", "--dryrun"},
                                           QStringList{"--import", "IN", "-n"},
                                           QStringList{"--import", "IN", "--dry-rnu"},
                                           QStringList{"--import", "IN", "--dry-run=yes"},
                                           QStringList{"--import", "IN", "extra"},
                                           QStringList{"--import"}, QStringList{"--export", "OUT", "--dry-run"},
                                           QStringList{"--export"}, QStringList{"--exprot", "OUT"}));

TEST_F(TransferCommand, TheOptionAndItsFileMayBeOneWord) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("甲"));
    const QString file = Input("qysh\n91B000000000000\n");
    EXPECT_EQ(Run({QStringLiteral("--import=") + file, QStringLiteral("--dry-run")}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户"))) << out.toStdString();
    EXPECT_EQ(Run({QStringLiteral("--import=") + file}), 0) << err.toStdString();
    // The trial run writes nothing, so only the second run adds 91B, with every field other than
    // the tax number left empty.
    EXPECT_EQ(folder.Rows(), (QStringList{"91A000000000000|甲|||||", "91B000000000000||||||"}));
    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    EXPECT_EQ(Run({QStringLiteral("--export=") + path}), 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(TransferCommand, ExportWritesTheFileAndSaysHowManyRows) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("甲"));
    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    EXPECT_EQ(Run({QStringLiteral("--export"), path}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已导出 1 户")));
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Columns are separated by commas, and the tax number comes first, followed by the name.
    EXPECT_TRUE(csv.readAll().contains(QStringLiteral("91A000000000000,甲").toUtf8()));
}

// The same commands on the register the settings choose on a server; the file beside the
// program is then left alone.
class ServerTransferCommand : public TransferCommand {
  protected:
    void SetUp() override {
        TransferCommand::SetUp();
        // A non-empty server makes Run pass this connection in RUVO_REGISTER.
        server = database.Connection();
    }
    ServerDatabase database;
};

TEST_F(ServerTransferCommand, ImportAndExportWorkOnTheServer) {
    const QString file =
        Input(QStringLiteral("企业税号,企业名称,购买日期\n91A000000000000,甲,2026-01-05\n91b000000000000,乙,\n").toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--import"), file, QStringLiteral("--dry-run")}), 0) << err.toStdString();
    RawConnection raw(database.Connection());
    // The trial run prints its summary but leaves the server table empty.
    EXPECT_EQ(raw.Count(QStringLiteral("select * from dat")), 0) << "a trial changes nothing";

    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 2 户"))) << out.toStdString();
    EXPECT_EQ(raw.Scalar(QStringLiteral("select qymc || ' ' || gmrq from dat where qysh = '91A000000000000'")),
              QStringLiteral("甲 2026-01-05"));
    // A second import of the same tax number, in another case, updates it.
    const QString again =
        folder.WriteFile(QStringLiteral("again.csv"), QStringLiteral("企业税号,企业名称\n91B000000000000,丙\n").toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--import"), again}), 0) << err.toStdString();
    // 91B matches the 91b stored by the first import, so the second import updates that row
    // instead of adding one, and the count stays at 2.
    EXPECT_TRUE(out.contains(QStringLiteral("更新 1 户"))) << out.toStdString();
    EXPECT_EQ(raw.Count(QStringLiteral("select * from dat")), 2);

    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    EXPECT_EQ(Run({QStringLiteral("--export"), path}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已导出 2 户"))) << out.toStdString();
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The export still shows the lower-case spelling from the first import, even though the update
    // came in upper case.
    EXPECT_TRUE(csv.readAll().contains(QStringLiteral("91b000000000000,丙").toUtf8())) << "the stored spelling is kept";
    EXPECT_TRUE(folder.Rows().isEmpty()) << "the file beside the program is not the register";
}

// Another officer saves a later purchase while the import is under way: the import's older
// date never replaces it. Without the case-blind unique index the import reads the row before
// it writes it, and the other save is held to commit in between.
TEST_F(ServerTransferCommand, AConcurrentLaterPurchaseIsNeverMovedBack) {
    // Gives the ISO date that lies the given number of days before today, so the dates keep their
    // order whatever day the test runs.
    const auto day = [](int back) { return QDate::currentDate().addDays(-back).toString(Qt::ISODate); };
    const QString first = Input(QStringLiteral("企业税号,购买日期\n91A000000000000,%1\n").arg(day(20)).toUtf8());
    ASSERT_EQ(Run({QStringLiteral("--import"), first}), 0) << err.toStdString();
    RawConnection other(database.Connection()), watcher(database.Connection());
    // Dropping the unique index makes the import read the row before writing it, which is the
    // interleaving this test needs (see the comment above).
    other.Exec(QStringLiteral("drop index dat_qysh"));
    // The open transaction holds the row lock on a purchase from 2 days ago with gmts 2 until the
    // commit below.
    other.Exec(QStringLiteral("begin"));
    other.Exec(QStringLiteral("update dat set gmrq=$1::date, gmts=2 where qysh='91A000000000000'"), {day(2)});

    const QString older = folder.WriteFile(QStringLiteral("older.csv"),
                                           QStringLiteral("企业税号,购买日期\n91a000000000000,%1\n").arg(day(10)).toUtf8());
    // The program is started here directly, because Run would block until it finishes while the
    // other transaction still holds the lock.
    QProcess ruvo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.FilePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.FilePath(QStringLiteral("config")));
    env.insert(QStringLiteral("RUVO_REGISTER"), server);
    ruvo.setProcessEnvironment(env);
    ruvo.start(folder.FilePath(QStringLiteral("ruvo")), {QStringLiteral("--import"), older});
    // The import's update waits for the other officer's row.
    const bool waiting = WaitFor([&] {
        // Any session in this database that is waiting on a Lock counts as the import being held
        // by the other save.
        return watcher.Count(QStringLiteral("select 1 from pg_stat_activity where datname=current_database() "
                                            "and wait_event_type='Lock'")) > 0;
    });
    // The commit comes before the check, so the other transaction is released and the import can
    // finish even if no wait was seen.
    other.Exec(QStringLiteral("commit"));
    ASSERT_TRUE(waiting) << "the import never waited for the other save";
    ASSERT_TRUE(ruvo.waitForFinished(60000));
    EXPECT_EQ(ruvo.exitCode(), 0) << ruvo.readAllStandardError().toStdString();
    // The import's date of 10 days ago is older than the committed date of 2 days ago, so the row
    // must keep the later date with gmts 2.
    EXPECT_EQ(watcher.Scalar(QStringLiteral("select gmrq::text || ' ' || gmts from dat where qysh='91A000000000000'")),
              day(2) + QStringLiteral(" 2"));
}

TEST_F(ServerTransferCommand, APasswordInTheConnectionIsRefusedWithoutBeingShown) {
    // A password is added to the connection string. The run must then fail with code 1 and a
    // message, without showing the password on either stream and without creating out.csv.
    server += QStringLiteral(" password=Sekr3tWort");
    EXPECT_EQ(Run({QStringLiteral("--export"), folder.FilePath(QStringLiteral("out.csv"))}), 1);
    EXPECT_FALSE(err.contains(QStringLiteral("Sekr3tWort"))) << err.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Sekr3tWort")));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("out.csv"))));
}

} // namespace
