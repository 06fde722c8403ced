// What hiding a control does to the keyboard focus.
#include "forms/controls.h"

#include <QCoreApplication>
#include <QFocusEvent>

void ReleaseFocusBeforeHiding(QWidget *control) {
    QWidget *form = control->window();
    if (form == control) return;
    // The form's own record of its focus, kept while another window is active: a narrowed
    // form is not the active window, yet its control still holds the focus within it.
    QWidget *focused = form->focusWidget();
    if (!focused || (focused != control && !control->isAncestorOf(focused))) return;
    const bool active = focused->hasFocus();
    // Left to the toolkit, the focus would pass to the next control of the chain, whose exit
    // handler would run too, and stay on the last control of a row hidden in turn.
    form->setFocus(Qt::OtherFocusReason);
    if (active) return;
    // The form is not active, so the move above told the control nothing; it still leaves.
    QFocusEvent leaving(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(focused, &leaving);
}

void TEdit::setVisible(bool visible) {
    if (!visible) ReleaseFocusBeforeHiding(this);
    QLineEdit::setVisible(visible);
}

void TBitBtn::setVisible(bool visible) {
    if (!visible) ReleaseFocusBeforeHiding(this);
    QPushButton::setVisible(visible);
}
