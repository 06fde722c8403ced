#include "support/raw_connection.h"
#include "support/shared_server.h"
#include "transfer_files.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The program copied into a folder beside its register, run from the command line with no
// display at all: a window would abort it.
class TransferCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUVO_EXE), folder.FilePath(QStringLiteral("ruvo"))));
    }
    int Run(const QStringList &arguments) {
        QProcess ruvo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Where a program without a register beside it would keep one: never the user's own.
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.FilePath(QStringLiteral("data")));
        // Nor the user's settings or chosen server: the register is the test's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.FilePath(QStringLiteral("config")));
        env.remove(QStringLiteral("RUVO_REGISTER"));
        if (!server.isEmpty()) env.insert(QStringLiteral("RUVO_REGISTER"), server);
        ruvo.setProcessEnvironment(env);
        ruvo.setWorkingDirectory(QDir::tempPath()); // not the register's folder
        ruvo.start(folder.FilePath(QStringLiteral("ruvo")), arguments);
        EXPECT_TRUE(ruvo.waitForFinished(60000));
        out = QString::fromUtf8(ruvo.readAllStandardOutput());
        err = QString::fromUtf8(ruvo.readAllStandardError());
        return ruvo.exitStatus() == QProcess::NormalExit ? ruvo.exitCode() : -1;
    }
    QString Input(const QByteArray &bytes) { return folder.WriteFile(QStringLiteral("in.csv"), bytes); }

    TransferFolder folder;
    QString server; // the register chosen on a server, if any
    QString out, err;
};

TEST_F(TransferCommand, ImportReportsTheSummaryAndEachRefusedLine) {
    folder.AddRow(QStringLiteral("91A"), QStringLiteral("旧"));
    const QString file = Input(QStringLiteral("企业税号,企业名称\n91a,新\n,无\n91B,乙\n").toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户，更新 1 户，拒绝 1 行"))) << out.toStdString();
    EXPECT_EQ(err, QStringLiteral("第 3 行：没有企业税号\n"));
    EXPECT_EQ(folder.Rows(), (QStringList{"91a|新|||||", "91B|乙|||||"}));
}

TEST_F(TransferCommand, DryRunWritesNothing) {
    const QString file = Input("qysh\n91A\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file, QStringLiteral("--dry-run")}), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户")));
    EXPECT_TRUE(folder.Rows().isEmpty());
}

TEST_F(TransferCommand, DryRunWithoutARegisterMakesNone) {
    ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("dat.sqlite"))));
    const QString file = Input("qysh\n91A\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file, QStringLiteral("--dry-run")}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 1 户")));
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("dat.sqlite"))));
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("data/ruvo/dat.sqlite"))));
}

TEST_F(TransferCommand, ImportWithoutARegisterBesideTheProgramGoesToTheUsersDataFolder) {
    ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("dat.sqlite"))));
    const QString file = Input("qysh\n91A\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 0) << err.toStdString();
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("dat.sqlite"))));
    EXPECT_TRUE(QFile::exists(folder.FilePath(QStringLiteral("data/ruvo/dat.sqlite"))));
}

TEST_F(TransferCommand, NothingDoneGivesOneAndTheReason) {
    const QString file = Input("no,header,here\n");
    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("不是标题行"))) << err.toStdString();
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(Run({QStringLiteral("--export"), folder.FilePath(QStringLiteral("out.pdf"))}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral(".xlsx")));
    EXPECT_EQ(Run({QStringLiteral("--import")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("用法")));
}

TEST_F(TransferCommand, ExportWritesTheFileAndSaysHowManyRows) {
    folder.AddRow(QStringLiteral("91A"), QStringLiteral("甲"));
    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    EXPECT_EQ(Run({QStringLiteral("--export"), path}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已导出 1 户")));
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains(QStringLiteral("91A,甲").toUtf8()));
}

// The same commands on the register the settings choose on a server; the file beside the
// program is then left alone.
class ServerTransferCommand : public TransferCommand {
  protected:
    void SetUp() override {
        TransferCommand::SetUp();
        server = database.Connection();
    }
    ServerDatabase database;
};

TEST_F(ServerTransferCommand, ImportAndExportWorkOnTheServer) {
    const QString file =
        Input(QStringLiteral("企业税号,企业名称,购买日期\n91A,甲,2026-01-05\n91b,乙,\n").toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--import"), file, QStringLiteral("--dry-run")}), 0) << err.toStdString();
    RawConnection raw(database.Connection());
    EXPECT_EQ(raw.Count(QStringLiteral("select * from dat")), 0) << "a trial changes nothing";

    EXPECT_EQ(Run({QStringLiteral("--import"), file}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("新增 2 户"))) << out.toStdString();
    EXPECT_EQ(raw.Scalar(QStringLiteral("select qymc || ' ' || gmrq from dat where qysh = '91A'")),
              QStringLiteral("甲 2026-01-05"));
    // A second import of the same tax number, in another case, updates it.
    const QString again =
        folder.WriteFile(QStringLiteral("again.csv"), QStringLiteral("企业税号,企业名称\n91B,丙\n").toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--import"), again}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("更新 1 户"))) << out.toStdString();
    EXPECT_EQ(raw.Count(QStringLiteral("select * from dat")), 2);

    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    EXPECT_EQ(Run({QStringLiteral("--export"), path}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已导出 2 户"))) << out.toStdString();
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains(QStringLiteral("91B,丙").toUtf8()));
    EXPECT_TRUE(folder.Rows().isEmpty()) << "the file beside the program is not the register";
}

TEST_F(ServerTransferCommand, APasswordInTheConnectionIsRefusedWithoutBeingShown) {
    server += QStringLiteral(" password=Sekr3tWort");
    EXPECT_EQ(Run({QStringLiteral("--export"), folder.FilePath(QStringLiteral("out.csv"))}), 1);
    EXPECT_FALSE(err.contains(QStringLiteral("Sekr3tWort"))) << err.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Sekr3tWort")));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("out.csv"))));
}

} // namespace
