#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The dialogs the tray's import and export open, as an officer sees them; the filters in
// the order offered, separated as Qt's own filter strings are.
struct FileDialogSeen {
    QString title;
    QString filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString help; // the line below the dialog's fields, or what it must say
};
const FileDialogSeen kImportDialog{QStringLiteral("导入登记簿"),
                                   QStringLiteral("登记簿文件 (*.csv *.txt *.xlsx *.xls);;所有文件 (*)"),
                                   QFileDialog::AcceptOpen};
const FileDialogSeen kExportDialog{QStringLiteral("导出登记簿"),
                                   QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"),
                                   QFileDialog::AcceptSave,
                                   QStringLiteral("CSV 文件用电子表格打开时，税号、电话开头的 0 会丢掉")};

// Answers the next file dialog as an officer would: types the file's name and accepts, or
// cancels when there is no name; and keeps what the dialog showed. The answer runs in the
// dialog's own modal loop, so a menu item that opens no dialog leaves `seen` empty.
class FileDialogAnswer {
  public:
    explicit FileDialogAnswer(const QString &path) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, path] { Answer(path); });
        timer_.start(0);
    }
    std::optional<FileDialogSeen> seen;

  private:
    void Answer(const QString &path) {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                const auto *help = dialog->findChild<QLabel *>(QStringLiteral("helpLine"));
                seen = FileDialogSeen{dialog->windowTitle(), dialog->nameFilters().join(QStringLiteral(";;")),
                                      dialog->acceptMode(), help && help->isVisible() ? help->text() : QString()};
                if (path.isEmpty()) return dialog->reject();
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
    }

    QTimer timer_; // stopped with the answer, so that it never answers a later dialog
};

// Triggers `item`, answering its dialog with `path`, and checks that the dialog was `expected`.
void ChooseThrough(TMenuItem *item, const FileDialogSeen &expected, const QString &path) {
    FileDialogAnswer answer(path);
    item->Action()->trigger();
    ASSERT_TRUE(answer.seen) << item->Caption().toStdString() << " opened no file dialog";
    EXPECT_EQ(answer.seen->title.toStdString(), expected.title.toStdString());
    EXPECT_EQ(answer.seen->filters.toStdString(), expected.filters.toStdString());
    EXPECT_EQ(answer.seen->mode, expected.mode);
    if (expected.help.isEmpty())
        EXPECT_TRUE(answer.seen->help.isEmpty()) << answer.seen->help.toStdString();
    else
        EXPECT_TRUE(answer.seen->help.contains(expected.help)) << answer.seen->help.toStdString();
}

class TrayTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterFixture register_(folder.RegisterPath());
        register_.AddRow(QStringLiteral("91A000000000000"), 10);
        register_.AddRow(QStringLiteral("91B000000000000"), 5);
        register_.AddRow(QStringLiteral("91C000000000000"), 1);
    }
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
    // The alert view, on 91B000000000000 (second oldest purchase).
    form->Query1->SetRecNo(2);
    ASSERT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("91B000000000000"));
    // A new enterprise whose purchase was long ago comes first in purchase-date order.
    folder.WriteFile(QStringLiteral("in.csv"),
                     QStringLiteral("企业税号,企业名称,购买日期\n91OLD0000000000,老字号,2000/1/1\n,无,\n").toUtf8());
    shell.Clear();
    ASSERT_NO_FATAL_FAILURE(
        ChooseThrough(form->ImportItem, kImportDialog, folder.FilePath(QStringLiteral("in.csv"))));

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("新增 1 户，更新 0 户，未变 0 户，拒绝 1 行")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("第 3 行：没有企业税号")));
    EXPECT_EQ(form->Query1->RecordCount(), 4);
    EXPECT_EQ(BrowseMode, 1);
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("91B000000000000"));
    EXPECT_EQ(form->Query1->RecNo(), 3);
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1); // the icon replaced once
}

TEST_F(TrayTransfer, AFileThatCannotBeImportedIsReportedAndTheListingLeftAlone) {
    StartedProgram program;
    TForm1 *form = program.Form();
    folder.WriteFile(QStringLiteral("in.csv"), QByteArray());
    ASSERT_NO_FATAL_FAILURE(
        ChooseThrough(form->ImportItem, kImportDialog, folder.FilePath(QStringLiteral("in.csv"))));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("是空的")));
    EXPECT_EQ(boxes.boxes[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(form->Query1->RecordCount(), 3);
}

TEST_F(TrayTransfer, ExportWritesTheWorkbookAndSaysSo) {
    StartedProgram program;
    const QString path = folder.FilePath(QStringLiteral("out.xlsx"));
    ASSERT_NO_FATAL_FAILURE(ChooseThrough(program.Form()->ExportItem, kExportDialog, path));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("已导出 3 户")))
        << boxes.boxes[0].Text.toStdString();
    QFile workbook(path);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    EXPECT_EQ(workbook.read(2), QByteArray("PK"));
}

TEST_F(TrayTransfer, ACancelledFileDialogDoesNothing) {
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(ChooseThrough(program.Form()->ImportItem, kImportDialog, QString()));
    ASSERT_NO_FATAL_FAILURE(ChooseThrough(program.Form()->ExportItem, kExportDialog, QString()));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(program.Form()->Query1->RecordCount(), 3);
}

} // namespace
