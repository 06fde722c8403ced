// Where the officer reaches the history: the grid's context menu and key for a row's history,
// the window's Ctrl+Z and two tray items for undo.
#include "app/Unit1.h"
#include "history/keep_history.h"
#include "register/change_undo.h"
#include "forms/events.h"
#include "register/history_entries.h"
#include "sysutils/exceptions.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// The grid's own key for a row's history; Ctrl+Z stays the window's undo.
const QKeySequence kRowHistoryKey(Qt::CTRL | Qt::Key_H);

// An entry field or the grid's cell editor takes Ctrl+Z for its own typing while it has typing
// to take back; after a save has cleared it, the key is the window's again.
class UndoKeyPassThrough : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        const auto *edit = qobject_cast<QLineEdit *>(watched);
        return edit && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo) && !edit->isUndoAvailable();
    }
};

} // namespace

void TForm1::AddHistoryItems() {
    if (UndoSaveItem) return;
    auto *rowHistory = new QAction(QStringLiteral("修改记录…"), DBGrid1);
    rowHistory->setObjectName(QStringLiteral("RowHistoryAction"));
    rowHistory->setShortcut(kRowHistoryKey);
    rowHistory->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DBGrid1->addAction(rowHistory);
    connect(rowHistory, &QAction::triggered, this, [this] { RunGuarded([this] { ShowRowHistory(); }); });
    // A right press picks the row under the pointer first, as a left press would.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this, rowHistory](const QPoint &pos) {
        for (int r = 0; r < DBGrid1->VisibleRowCount(); ++r) {
            const TRect cell = DBGrid1->CellRect(0, r);
            if (pos.y() >= cell.Top && pos.y() < cell.Bottom && Query1->Active() &&
                DBGrid1->TopRow() + r < Query1->RecordCount())
                RunGuarded([&] { Query1->SetRecNo(DBGrid1->TopRow() + r + 1); });
        }
        // Opened without a loop of its own: the press that opened it goes on as any other.
        auto *menu = new QMenu(DBGrid1);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(rowHistory);
        menu->popup(DBGrid1->viewport()->mapToGlobal(pos));
    });

    auto *undo = new QAction(this);
    undo->setObjectName(QStringLiteral("UndoSaveAction"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    addAction(undo);
    auto *passThrough = new UndoKeyPassThrough(this);
    for (QLineEdit *edit : findChildren<QLineEdit *>()) // the entry row's and the grid's cell editor
        edit->installEventFilter(passThrough);
    connect(undo, &QAction::triggered, this, [this] { RunGuarded([this] { UndoLastSave(); }); });

    // Below "导出…", above the officer's choice.
    UndoSaveItem = new TMenuItem(this);
    UndoSaveItem->OnClick = [this](TObject *) { UndoLastSave(); };
    UndoImportItem = new TMenuItem(this);
    UndoImportItem->OnClick = [this](TObject *) { UndoLastImport(); };
    QMenu *menu = PopupMenu1->Menu();
    QAction *below = OfficerItem ? OfficerItem->Action() : N1->Action();
    menu->insertAction(below, UndoSaveItem->Action());
    menu->insertAction(below, UndoImportItem->Action());
    menu->insertSeparator(below);
    // What can be undone changes with every save, import and colleague: asked as the menu opens.
    // Asked once the menu is up, so that it opens and takes the keyboard as quickly as before.
    connect(menu, &QMenu::aboutToShow, this, [this] { QTimer::singleShot(0, this, [this] { ShowUndoItems(); }); });
    UndoSaveItem->SetCaption(QStringLiteral("撤销"));
    UndoImportItem->SetCaption(QStringLiteral("撤销上次导入"));
    UndoSaveItem->Action()->setEnabled(false);
    UndoImportItem->Action()->setEnabled(false);
}

// Usable while there is something to undo; a register without history says so instead.
void TForm1::ShowUndoItems() {
    bool kept = false, save = false, import = false;
    try {
        TDatabase &database = *DefaultDatabase();
        kept = HistoryKept(database);
        save = kept && UndoableSave(database).has_value();
        import = kept && UndoableImport(database).has_value();
    } catch (const EDatabaseError &) {
        // A register away offers nothing to undo until it answers again.
    }
    const QString off = kept ? QString() : QStringLiteral("（修改记录未开启）");
    UndoSaveItem->SetCaption(QStringLiteral("撤销") + off);
    UndoImportItem->SetCaption(QStringLiteral("撤销上次导入") + off);
    // Enabled while there is something to undo. Shown or hidden as the menu opens, the menu
    // would grow under the pointer, and a key pressed next would choose another item.
    UndoSaveItem->Action()->setEnabled(save);
    UndoImportItem->Action()->setEnabled(import);
}
