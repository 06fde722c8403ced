// The officer's way to the history in the window: Ctrl+Z after a save of the entry row, asked
// first and done once; the grid's row history, newest first; the tray's undo items.
#include "program_grid.h"

#include "transfer/register_import.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QContextMenuEvent>
#include <QFile>
#include <QTableWidget>
#include <pwd.h>
#include <unistd.h>

namespace {

// The grid program fixture supplies form, grid, folder, boxes and the input helpers used below;
// these helpers add the entry-row save and readers for the history dialog and the tray menu.
class WindowUndo : public ProgramGridTest {
  protected:
    // The entry row saves 91A000000000000 under a new name with today's date.
    void SaveInTheEntryRow() {
        Click(form->SpeedButton1);
        Click(form->Edit1);
        Type(QStringLiteral("91A000000000000"));
        Key(Qt::Key_Return);
        Type(QStringLiteral("新名"));
        Click(form->BitBtn1);
    }
    // The rows of the open row history, each as "time|who|how|field|change".
    QStringList HistoryShown() {
        // Empty when no history dialog is open, which callers check with isEmpty.
        auto *dialog = form->findChild<QDialog *>(QStringLiteral("RowHistory"));
        if (!dialog) return {};
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("RowHistoryTable"));
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            // Starting at column 1 drops the clock-dependent first column. Each string is then the
            // remaining cells joined, e.g. "user|修改（撤销）|企业名称|新名 → （空）".
            for (int c = 1; c < table->columnCount(); ++c) // the time aside: it is the clock's
                cells << table->item(r, c)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Whether the tray item is enabled; none when the menu has no such item.
    std::optional<bool> Usable(const QString &caption) {
        const QAction *item = TrayItem(caption);
        // Three outcomes: a missing item gives nullopt, and nullopt compares unequal to false, so
        // EXPECT_EQ(..., false) also fails when the item is absent.
        return item ? std::optional<bool>(item->isEnabled()) : std::nullopt;
    }
    QAction *TrayItem(const QString &caption) {
        QMenu *menu = form->PopupMenu1->Menu();
        // Emitting aboutToShow lets the menu refresh its items as when opened; the captions are
        // then matched exactly among the visible actions.
        emit menu->aboutToShow();
        QCoreApplication::processEvents();
        for (QAction *action : menu->actions())
            if (action->isVisible() && action->text() == caption) return action;
        return nullptr;
    }
};

TEST_F(WindowUndo, CtrlZTakesTheSaveBackOnceAndTheRowHistoryShowsBothNewestFirst) {
    AddRow(QStringLiteral("91A000000000000"), 10);
    ASSERT_NO_FATAL_FAILURE(Start());
    // Nothing has been saved yet, so the item exists but is disabled.
    EXPECT_EQ(Usable(QStringLiteral("撤销")), false) << "nothing to undo yet";
    SaveInTheEntryRow();
    ASSERT_EQ(Stored(QStringLiteral("91A000000000000")), (StoredRow{"91A000000000000", "新名", Today(), 0}));
    QAction *trayUndo = TrayItem(QStringLiteral("撤销"));
    ASSERT_NE(trayUndo, nullptr);
    EXPECT_TRUE(trayUndo->isEnabled());

    // One answer for the confirmation asked before the undo writes anything.
    boxes.SetNextAnswer(QMessageBox::Yes);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("企业名称：新名 → （空）"))) << boxes.boxes[0].Text.toStdString();
    // Back to the values AddRow gave: empty name, a date ten days back and 10.
    EXPECT_EQ(Stored(QStringLiteral("91A000000000000")), (StoredRow{"91A000000000000", "", Today() - 10, 10}));
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qymc"))->AsString(), QString()) << "the grid shows it";
    EXPECT_EQ(Usable(QStringLiteral("撤销")), false);

    // Once: the same key again tells there is nothing, and writes nothing.
    Key(Qt::Key_Z, Qt::ControlModifier);
    // The second Ctrl+Z asks nothing and only tells; the row keeps the undone values.
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("没有可撤销的保存。"));
    EXPECT_EQ(Stored(QStringLiteral("91A000000000000")), (StoredRow{"91A000000000000", "", Today() - 10, 10}));

    // Selecting the row first makes Ctrl+H open the history of that row.
    ClickIndicator(DisplayRowOf(QStringLiteral("91A000000000000")));
    Key(Qt::Key_H, Qt::ControlModifier);
    const QStringList shown = HistoryShown();
    ASSERT_FALSE(shown.isEmpty()) << "no row history opened";
    const QString newDate = DateToStr(TDateTime(Today()));
    const QString oldDate = DateToStr(TDateTime(Today() - 10));
    // Newest first, under the desk's user name; the row's first entry is the file's own.
    const QString desk = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    EXPECT_EQ(shown.front(), desk + QStringLiteral("|修改（撤销）|企业名称|新名 → （空）")) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(desk + QStringLiteral("|修改（录入行）|企业名称|（空） → 新名")));
    // The row AddRow wrote appears as added by another program, being the row's first entry.
    EXPECT_TRUE(shown.contains(QStringLiteral("其他程序|新增（其他程序）|企业税号|（空） → 91A000000000000")));
    // Both date changes appear, the save's forward and the undo's back, with the who and how cells
    // empty.
    EXPECT_TRUE(shown.contains(QStringLiteral("||购买日期|%1 → %2").arg(oldDate, newDate)))
        << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("||购买日期|%1 → %2").arg(newDate, oldDate)));
}

TEST_F(WindowUndo, ARowChangedElsewhereSinceIsNotWrittenOverAndTheOfficerIsToldWho) {
    AddRow(QStringLiteral("91A000000000000"), 10);
    ASSERT_NO_FATAL_FAILURE(Start());
    SaveInTheEntryRow();
    // Written through a separate connection outside the program, so the row has changed since the
    // save.
    TDatabase(folder.RegisterPath()).ExecDirect(QStringLiteral("update dat set qymc='别人改' where qysh='91A000000000000'"));
    boxes.SetNextAnswer(QMessageBox::Yes);
    Key(Qt::Key_Z, Qt::ControlModifier);
    // Two boxes: the confirmation, then the refusal naming who changed the row.
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[1].Text.startsWith(QStringLiteral("没有撤销：企业 91A000000000000 已被 其他程序于 ")))
        << boxes.boxes[1].Text.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("91A000000000000")).qymc, QStringLiteral("别人改"));
}

TEST_F(WindowUndo, TheTrayTakesTheLastImportBackAndListsTheRowsChangedSince) {
    AddRow(QStringLiteral("91A000000000000"), 4);
    AddRow(QStringLiteral("91B000000000000"), 5);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Usable(QStringLiteral("撤销上次导入")), false);
    const QString csv = folder.FilePath(QStringLiteral("in.csv"));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The import updates A and B and adds C.
        file.write(QStringLiteral("企业税号,企业名称\n91A000000000000,甲新\n91B000000000000,乙新\n91C000000000000,丙新\n").toUtf8());
    }
    ImportOptions options;
    options.today = Today();
    // The import runs in the test on the program's own database and not through the tray;
    // options.today pins its date.
    ImportRegister(*DefaultDatabase(), csv, options);
    // B is changed after the import, so the undo must leave it.
    TDatabase(folder.RegisterPath()).ExecDirect(QStringLiteral("update dat set frxm='张三' where qysh='91B000000000000'"));

    QAction *item = TrayItem(QStringLiteral("撤销上次导入"));
    ASSERT_NE(item, nullptr);
    boxes.SetNextAnswer(QMessageBox::Yes);
    item->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[1].Text.startsWith(QStringLiteral("已撤销上次导入：2 户恢复为导入前的样子。")))
        << boxes.boxes[1].Text.toStdString();
    EXPECT_TRUE(boxes.boxes[1].Text.contains(QStringLiteral("以下 1 户导入后又有改动，没有撤销：\n企业 91B000000000000 已被 其他程序于 ")));
    // A is back to its values before the import: empty name and a date four days back.
    EXPECT_EQ(Stored(QStringLiteral("91A000000000000")), (StoredRow{"91A000000000000", "", Today() - 4, 4}));
    EXPECT_EQ(Stored(QStringLiteral("91B000000000000")).qymc, QStringLiteral("乙新"));
    // C, which the import added, is removed entirely.
    EXPECT_EQ(DisplayRowOf(QStringLiteral("91C000000000000")), -1) << "the grid no longer lists the row the import added";
    EXPECT_EQ(Usable(QStringLiteral("撤销上次导入")), false);
}

TEST_F(WindowUndo, ARightPressOpensTheHistoryOfTheRowUnderThePointer) {
    AddRow(QStringLiteral("91A000000000000"), 4);
    AddRow(QStringLiteral("91B000000000000"), 5);
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickIndicator(DisplayRowOf(QStringLiteral("91A000000000000")));
    const int row = DisplayRowOf(QStringLiteral("91B000000000000"));
    const TRect cell = grid->CellRect(1, row);
    // The pointer is 2 pixels inside the cell at column 1 of B's row, while A is selected. This
    // checks that the history follows the pointer and not the selection.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(cell.Left + 2, cell.Top + 2));
    QApplication::sendEvent(grid->viewport(), &press);
    QCoreApplication::processEvents();
    auto *menu = grid->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr) << "no context menu";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("修改记录…"));
    menu->actions().front()->trigger();
    menu->close();
    QCoreApplication::processEvents();
    // Opening the history moves the current row to the one under the pointer.
    EXPECT_EQ(CurrentTaxNo(), QStringLiteral("91B000000000000"));
    auto *dialog = form->findChild<QDialog *>(QStringLiteral("RowHistory"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改记录 - 91B000000000000"));
    const QStringList shown = HistoryShown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), QStringLiteral("其他程序|新增（其他程序）|企业税号|（空） → 91B000000000000"));
}

TEST_F(WindowUndo, ARegisterWithoutHistorySaysSoInTheItems) {
    AddRow(QStringLiteral("91A000000000000"), 4);
    {
        // The history table is replaced by one with only an id column.
        TDatabase raw(folder.RegisterPath()); // damaged: no history is kept
        raw.ExecDirect(QStringLiteral("drop table if exists dat_history"));
        raw.ExecDirect(QStringLiteral("create table dat_history (id integer)"));
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    // With history off, the captions carry a suffix and the items are disabled.
    QAction *item = TrayItem(QStringLiteral("撤销（修改记录未开启）"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    ASSERT_NE(TrayItem(QStringLiteral("撤销上次导入（修改记录未开启）")), nullptr);
    EXPECT_EQ(Usable(QStringLiteral("撤销上次导入（修改记录未开启）")), false);
    ClickIndicator(DisplayRowOf(QStringLiteral("91A000000000000")));
    // Each key gives one notice and opens or writes nothing.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(form->findChild<QDialog *>(QStringLiteral("RowHistory")), nullptr);
    // After the start's notice that the history is off.
    EXPECT_EQ(boxes.Texts().mid(1), (QStringList{QStringLiteral("本登记簿的修改记录未开启，无法撤销。"),
                                                 QStringLiteral("本登记簿的修改记录未开启，没有可看的记录。")}));
}

} // namespace
