// "登录时启动" in the tray menu: the autostart entry it writes and removes, and its mark.
#include "app/Unit1.h"
#include "desktop/autostart.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test starts the program on its own temporary config folder, and the autostart entry is
// looked for under that folder. Members are destroyed in reverse order, so the program goes before
// the message recorder and the temporary folders.
class LoginStart : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        RegisterFixture(folder.RegisterPath());
        // The program sits in an optional so it is started only after the register exists.
        program.emplace(config.path());
        form = program->Form();
    }

    QAction *Item() const { return form->LoginStartItem->Action(); }
    QString Entry() const { return config.filePath(QStringLiteral("autostart/ruvo.desktop")); }
    QByteArray EntryText() const {
        QFile file(Entry());
        // A missing or unreadable entry reads as an empty text.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteEntry(const QByteArray &text) const {
        QFile file(Entry());
        // Opening for writing fails when the autostart folder is missing, so callers make it
        // first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // What the officer does: open the menu (its mark is brought up to date), choose the item.
    void Choose() {
        emit form->PopupMenu1->Menu()->aboutToShow();
        // The item is checkable, so triggering it flips the mark that the refresh before it has
        // just read from disk.
        Item()->trigger();
    }

    QTemporaryDir config;
    TempProgramFolder folder;
    MessageBoxRecorder boxes;
    std::optional<StartedProgram> program;
    TForm1 *form = nullptr;
};

TEST_F(LoginStart, StandsAboveQuitWithASeparatorAndQuitStaysLast) {
    const QList<QAction *> actions = form->PopupMenu1->Menu()->actions();
    // Four items, a separator, the officer item, this item, a separator and quit: nine in all.
    ASSERT_EQ(actions.size(), 9);
    EXPECT_EQ(actions[0], form->ImportItem->Action());
    EXPECT_EQ(actions[1], form->ExportItem->Action());
    EXPECT_EQ(actions[2], form->UndoSaveItem->Action());
    EXPECT_EQ(actions[3], form->UndoImportItem->Action());
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[5], form->OfficerItem->Action());
    EXPECT_EQ(actions[6]->text(), QStringLiteral("登录时启动"));
    EXPECT_TRUE(actions[6]->isCheckable());
    EXPECT_FALSE(actions[6]->isChecked());
    EXPECT_TRUE(actions[7]->isSeparator());
    EXPECT_EQ(actions[8], form->N1->Action());
    EXPECT_EQ(actions[8]->text(), QStringLiteral("退出"));
}

TEST_F(LoginStart, CheckingWritesAnEntryStartingThisProgramWithOneAndUncheckingRemovesIt) {
    Choose();
    EXPECT_TRUE(Item()->isChecked());
    const QByteArray entry = EntryText();
    const QString exec = QStringLiteral("Exec=\"%1\" 1\n").arg(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains(exec.toUtf8())) << entry.toStdString();
    EXPECT_TRUE(entry.contains("Type=Application\n"));
    // Only the one entry file is written into the autostart folder.
    EXPECT_EQ(QDir(config.filePath(QStringLiteral("autostart"))).entryList(QDir::Files),
              QStringList{QStringLiteral("ruvo.desktop")});

    Choose();
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_FALSE(QFile::exists(Entry()));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(LoginStart, TheMarkShowsWhetherTheEntryStartsThisProgram) {
    QDir(config.path()).mkpath(QStringLiteral("autostart"));
    WriteEntry(AutostartEntryFor(QStringLiteral("/opt/elsewhere/ruvo")));
    // The menu is only shown, not chosen, so the mark is read without being toggled.
    emit form->PopupMenu1->Menu()->aboutToShow();
    // The mark compares the entry's program path with this program's own.
    EXPECT_FALSE(Item()->isChecked()) << "an entry for another copy of the program";

    WriteEntry(AutostartEntryFor(QCoreApplication::applicationFilePath()));
    emit form->PopupMenu1->Menu()->aboutToShow();
    EXPECT_TRUE(Item()->isChecked());
}

TEST_F(LoginStart, AFailedWriteIsReportedAndLeavesNothingHalfWritten) {
    // The entry's folder cannot be made: a file stands in its place.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Choose();
    EXPECT_FALSE(Item()->isChecked());
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("无法写入登录启动项")))
        << boxes.Texts().front().toStdString();
    // Hidden names are listed too, so a dot-file left over from the write would show here; only
    // the blocking file remains.
    EXPECT_EQ(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("autostart")});
}

} // namespace
