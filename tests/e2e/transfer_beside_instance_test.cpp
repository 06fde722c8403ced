#include "desktop_test.h"

#include <QFile>

// The command line's import and export while the program runs on the same register: the
// running instance is neither closed nor disturbed.
class TransferBesideInstance : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartTray();
        RegisterRow row;
        row.qysh = QStringLiteral("91A");
        row.qymc = QStringLiteral("甲");
        WriteRows({row});
    }
};

TEST_F(TransferBesideInstance, ImportAndExportLeaveTheRunningInstanceAlone) {
    const auto running = Start();
    ASSERT_TRUE(running->WaitForTrayIcon()) << running->Output().toStdString();
    const auto window = running->WaitForWindow();
    ASSERT_TRUE(window);

    const QString csv = QDir(folder.Path()).filePath(QStringLiteral("in.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("企业税号,企业名称\n91B,乙\n").toUtf8());
    file.close();

    const auto importer = Start({QStringLiteral("--import"), csv});
    EXPECT_EQ(importer->WaitForExit(), 0) << importer->Output().toStdString();
    EXPECT_TRUE(importer->Output().contains(QStringLiteral("新增 1 户"))) << importer->Output().toStdString();
    const QString xlsx = QDir(folder.Path()).filePath(QStringLiteral("out.xlsx"));
    const auto exporter = Start({QStringLiteral("--export"), xlsx});
    EXPECT_EQ(exporter->WaitForExit(), 0) << exporter->Output().toStdString();
    EXPECT_TRUE(QFile::exists(xlsx));

    // Neither made a window or an icon of its own, and the instance runs on with its own.
    EXPECT_TRUE(running->Running());
    EXPECT_TRUE(session->DockedIconOf(running->Pid()));
    EXPECT_EQ(session->DockedIcons().size(), 1u);
    const auto info = session->Info(*window);
    EXPECT_TRUE(info && info->viewable);
    const auto rows = ReadRegister(folder.Register());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 2u);
}
