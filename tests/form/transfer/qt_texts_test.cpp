// Qt's own texts, which the program shows in its dialogs, boxes and edits, are Chinese as
// the rest of the program, whatever the session's language.
#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Collects the dialog's visible label texts first, then the texts of its visible buttons that have
// any; isVisibleTo(dialog) leaves out widgets the dialog keeps hidden, so their untranslated texts
// do not count against it.
QStringList TextsOf(const QWidget *dialog) {
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog)) texts << label->text();
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(dialog) && !button->text().isEmpty()) texts << button->text();
    return texts;
}

// A prefix match, so a text passes whether or not something follows the looked-for start. For
// example, "取消" matches both "取消" and any longer text beginning with it. An empty list gives
// false.
bool AnyStartsWith(const QStringList &texts, const QString &start) {
    return std::ranges::any_of(texts, [&](const QString &text) { return text.startsWith(start); });
}

TEST(QtTexts, TheTraysImportFileDialogSpeaksChinese) {
    TempProgramFolder folder;
    RegisterFixture register_(folder.RegisterPath());
    ShellRecorder shell;
    MessageBoxRecorder boxes;
    StartedProgram program;
    QStringList texts;
    // The zero-delay shot runs once an event loop turns, and here that is the modal loop of the
    // dialog the import item opens. It records the texts and rejects the dialog so that trigger()
    // can return; it records a failure when no file dialog is visible.
    QTimer::singleShot(0, [&texts] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                texts = TextsOf(dialog);
                dialog->reject();
                return;
            }
        ADD_FAILURE() << "no file dialog open";
    });
    // Blocks in the dialog's loop until the shot above has closed it, so texts is filled before
    // the checks below.
    program.Form()->ImportItem->Action()->trigger();

    // Both the plain and the mnemonic form of Open are listed among the English texts, so an
    // untranslated button fails whichever form Qt gives it.
    for (const char *chinese : {"查找范围", "文件名", "打开", "取消"})
        EXPECT_TRUE(AnyStartsWith(texts, QString::fromUtf8(chinese)))
            << chinese << " missing in: " << texts.join(" | ").toStdString();
    for (const char *english : {"Look in", "File name", "&Open", "Open", "Cancel"})
        EXPECT_FALSE(AnyStartsWith(texts, QString::fromUtf8(english))) << texts.join(" | ").toStdString();
}

TEST(QtTexts, AMessageBoxsStandardButtonsSpeakChinese) {
    // The box is never shown; its standard buttons get their texts when they are made, so the
    // checks read them directly.
    QMessageBox box(QMessageBox::Question, QStringLiteral("ruvo"), QStringLiteral("继续？"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")))
        << box.button(QMessageBox::Ok)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")))
        << box.button(QMessageBox::Cancel)->text().toStdString();
}

TEST(QtTexts, AnEditsContextMenuSpeaksChinese) {
    QLineEdit edit;
    // The caller owns the menu createStandardContextMenu returns, and unique_ptr deletes it at the
    // end of the test.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    // Only the first character is given for undo, so any undo text beginning with it passes.
    for (const char *chinese : {"撤", "剪切", "复制", "粘贴", "删除", "全选"})
        EXPECT_TRUE(AnyStartsWith(texts, QString::fromUtf8(chinese)))
            << chinese << " missing in: " << texts.join(" | ").toStdString();
    EXPECT_FALSE(AnyStartsWith(texts, QStringLiteral("&Paste"))) << texts.join(" | ").toStdString();
}

} // namespace
