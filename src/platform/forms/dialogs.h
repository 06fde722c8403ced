#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

// One modal message box as the program asks for it.
struct TMessageBoxRequest {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

// Every message box goes through one presenter: the program's shows a real modal
// QMessageBox; tests put a recorder in its place.
using TMessageBoxPresenter = std::function<QMessageBox::StandardButton(const TMessageBoxRequest &)>;

// Shows the box through the current presenter and returns the button chosen.
QMessageBox::StandardButton ShowMessageBox(const TMessageBoxRequest &request);
// How many boxes have been shown so far: a control can tell that a box came up (and took
// the pointer and the focus) while it handled an event.
unsigned MessageBoxesShown();
// Installs a presenter and returns the previous one; an empty one restores the real box.
TMessageBoxPresenter SetMessageBoxPresenter(TMessageBoxPresenter presenter);

// A modal box captioned with the application title, one OK button, no icon.
void ShowMessage(const QString &text);
