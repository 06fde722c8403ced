#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the next file dialog as an officer would: types the file's name and accepts, or
// cancels when there is no name.
void AnswerFileDialog(const QString &path) {
    QTimer::singleShot(0, [path] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                if (path.isEmpty()) return dialog->reject();
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
        ADD_FAILURE() << "no file dialog open";
    });
}

class TrayTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterFixture register_(folder.RegisterPath());
        register_.AddRow(QStringLiteral("91A"), 10);
        register_.AddRow(QStringLiteral("91B"), 5);
        register_.AddRow(QStringLiteral("91C"), 1);
    }
    void Trigger(TMenuItem *item) { item->Action()->trigger(); }

    TempProgramFolder folder;
    ShellRecorder shell;
    MessageBoxRecorder boxes;
};

TEST_F(TrayTransfer, ImportAndExportStandAboveQuitWhichStaysLast) {
    StartedProgram program;
    QStringList captions;
    for (TMenuItem *item : program.Form()->PopupMenu1->Items())
        captions << item->Caption();
    ASSERT_GE(captions.size(), 3);
    EXPECT_EQ(captions.mid(0, 2), (QStringList{"导入…", "导出…"}));
    EXPECT_EQ(captions.last(), QStringLiteral("退出"));
}

TEST_F(TrayTransfer, ImportReopensTheSameViewOnTheSameRowAndReevaluatesTheLevel) {
    StartedProgram program;
    TForm1 *form = program.Form();
    ASSERT_EQ(AlertLevel, 1);
    // The alert view, on 91B (second oldest purchase).
    form->Query1->SetRecNo(2);
    ASSERT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("91B"));
    // A new enterprise whose purchase was long ago comes first in purchase-date order.
    folder.WriteFile(QStringLiteral("in.csv"),
                     QStringLiteral("企业税号,企业名称,购买日期\n91OLD,老字号,2000/1/1\n,无,\n").toUtf8());
    shell.Clear();
    AnswerFileDialog(folder.FilePath(QStringLiteral("in.csv")));
    Trigger(form->ImportItem);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("新增 1 户，更新 0 户，未变 0 户，拒绝 1 行")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("第 3 行：没有企业税号")));
    EXPECT_EQ(form->Query1->RecordCount(), 4);
    EXPECT_EQ(BrowseMode, 1);
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("91B"));
    EXPECT_EQ(form->Query1->RecNo(), 3);
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1); // the icon replaced once
}

TEST_F(TrayTransfer, AFileThatCannotBeImportedIsReportedAndTheListingLeftAlone) {
    StartedProgram program;
    TForm1 *form = program.Form();
    folder.WriteFile(QStringLiteral("in.csv"), QByteArray());
    AnswerFileDialog(folder.FilePath(QStringLiteral("in.csv")));
    Trigger(form->ImportItem);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("是空的")));
    EXPECT_EQ(boxes.boxes[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(form->Query1->RecordCount(), 3);
}

TEST_F(TrayTransfer, ExportWritesTheWorkbookAndSaysSo) {
    StartedProgram program;
    const QString path = folder.FilePath(QStringLiteral("out.xlsx"));
    AnswerFileDialog(path);
    Trigger(program.Form()->ExportItem);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("已导出 3 户")))
        << boxes.boxes[0].Text.toStdString();
    QFile workbook(path);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    EXPECT_EQ(workbook.read(2), QByteArray("PK"));
}

TEST_F(TrayTransfer, ACancelledFileDialogDoesNothing) {
    StartedProgram program;
    AnswerFileDialog(QString());
    Trigger(program.Form()->ImportItem);
    AnswerFileDialog(QString());
    Trigger(program.Form()->ExportItem);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(program.Form()->Query1->RecordCount(), 3);
}

} // namespace
