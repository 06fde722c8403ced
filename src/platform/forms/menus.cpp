/*
 * A menu item wraps a QAction, and triggering that action fires OnClick. A pop-up menu keeps its
 * items in the order they were added.
 */
#include "forms/menus.h"

#include "forms/events.h"

#include <QAction>
#include <QMenu>

TMenuItem::TMenuItem(TComponent *Owner) : QObject(Owner), action_(new QAction(this)) {
    connect(action_, &QAction::triggered, this, [this] { FireEvent(OnClick, static_cast<TObject *>(this)); });
}

QString TMenuItem::Caption() const {
    return action_->text();
}

void TMenuItem::SetCaption(const QString &caption) {
    action_->setText(caption);
}

// menu_ has no Qt parent, which is why the destructor deletes it.
TPopupMenu::TPopupMenu(QWidget *Owner) : QObject(Owner), menu_(new QMenu) {}

TPopupMenu::~TPopupMenu() {
    delete menu_;
}

void TPopupMenu::Add(TMenuItem *item) {
    items_.push_back(item);
    menu_->addAction(item->Action());
}

bool TPopupMenu::AddItem(QObject *item) {
    auto *menuItem = qobject_cast<TMenuItem *>(item);
    if (menuItem) Add(menuItem);
    return menuItem != nullptr;
}

void TPopupMenu::Popup(int x, int y) {
    menu_->popup(QPoint(x, y));
}
