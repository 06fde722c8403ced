#pragma once

#include "forms/form.h"

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QMenu;

// One command of a pop-up menu; form data gives its caption as `text`.
class TMenuItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE SetCaption)

  public:
    explicit TMenuItem(TComponent *Owner);

    TNotifyEvent OnClick;

    QString Caption() const;
    void SetCaption(const QString &caption);
    QAction *Action() const { return action_; }

  private:
    QAction *action_;
};

// A pop-up menu owned by a form, opened at a screen position.
class TPopupMenu : public QObject {
    Q_OBJECT

  public:
    explicit TPopupMenu(QWidget *Owner);
    ~TPopupMenu() override;

    void Add(TMenuItem *item);
    // Form data's items, in their order; false for an object that is not a menu item.
    Q_INVOKABLE bool AddItem(QObject *item);
    const std::vector<TMenuItem *> &Items() const { return items_; }
    // Opens the menu with its top-left corner at the screen point (x, y).
    void Popup(int x, int y);
    QMenu *Menu() const { return menu_; }

  private:
    QMenu *menu_;
    std::vector<TMenuItem *> items_;
};
