#include "desktop_test.h"
#include "grid_ink.h"
#include "notebook_colour.h"
#include "window_places.h"

#include <QDate>
#include <QImage>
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
        row.qysh = QStringLiteral("91A000000000000");
        row.qymc = QStringLiteral("甲");
        WriteRows({row});
    }
    QString WriteCsv(const QString &name, const QString &text) {
        const QString path = QDir(folder.Path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }
};

TEST_F(TransferBesideInstance, ImportAndExportLeaveTheRunningInstanceAlone) {
    const auto running = Start();
    ASSERT_TRUE(running->WaitForTrayIcon()) << running->Output().toStdString();
    const auto window = running->WaitForWindow();
    ASSERT_TRUE(window);

    const QString csv = WriteCsv(QStringLiteral("in.csv"), QStringLiteral("企业税号,企业名称\n91B000000000000,乙\n"));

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

// A running ruvo follows its register file when another program changes it: the tray, the
// level and the listing move on as for a colleague's change on a server.
TEST_F(TransferBesideInstance, ACommandLineImportTurnsTheRunningTrayRedAndShowsTheRow) {
    const auto running = Start();
    ASSERT_TRUE(running->WaitForTrayIcon()) << running->Output().toStdString();
    const auto window = running->WaitForWindow();
    ASSERT_TRUE(window);
    std::optional<QRect> geometry;
    ASSERT_TRUE(WaitUntil([&] {
        const auto info = session->Info(*window);
        if (info && info->viewable) geometry = info->geometry;
        return geometry.has_value();
    }));
    const QRect grid = kGridArea.translated(geometry->topLeft());
    const auto gridInk = [&](const QString &step) {
        return TextInk(QImage(session->Screenshot(ArtifactName(QStringLiteral("follow_") + step), grid)));
    };
    ASSERT_STREQ(Name(WaitForNotebook(*session, running->Pid(), Notebook::Grey,
                                      ArtifactName(QStringLiteral("follow_0_icon")))),
                 "grey");
    ASSERT_EQ(gridInk(QStringLiteral("0_grid")).red, 0);

    const QString csv = WriteCsv(QStringLiteral("overdue.csv"),
                                 QStringLiteral("企业税号,企业名称,购买日期\n91LATE000000000,逾期七十天,%1\n")
                                     .arg(QDate::currentDate().addDays(-70).toString(QStringLiteral("yyyy/M/d"))));
    const auto importer = Start({QStringLiteral("--import"), csv});
    ASSERT_EQ(importer->WaitForExit(), 0) << importer->Output().toStdString();

    // Noticed within two seconds of polling; the rest is the refresh and the tray host.
    EXPECT_STREQ(Name(WaitForNotebook(*session, running->Pid(), Notebook::Red,
                                      ArtifactName(QStringLiteral("follow_1_icon")), 20000)),
                 "red");
    EXPECT_TRUE(WaitUntil([&] { return gridInk(QStringLiteral("1_grid")).red > 0; }, 20000))
        << "the grid does not show the overdue row";
    EXPECT_TRUE(running->Running());
}
