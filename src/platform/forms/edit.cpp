#include "forms/controls.h"

#include "forms/events.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

// The key that carries a character when a handler replaced what was typed.
Qt::Key KeyOf(const QString &text) {
    if (text == QLatin1String("\r")) return Qt::Key_Return;
    if (text == QLatin1String("\b")) return Qt::Key_Backspace;
    if (text == QLatin1String("\x1b")) return Qt::Key_Escape;
    return Qt::Key_unknown;
}

// Keys that type no character although the toolkit gives them one.
bool TypesCharacter(const QKeyEvent *event) {
    return !event->text().isEmpty() && event->key() != Qt::Key_Delete;
}

} // namespace

TEdit::TEdit(QWidget *parent) : TByteLimitedEdit(parent) {}

QString TEdit::FilterTyped(const QString &typed) {
    QString kept;
    for (QChar c : typed) {
        TChar key = c.unicode();
        // A handler that fails swallows its character.
        if (FireEvent(OnKeyPress, static_cast<TObject *>(this), key) && key != 0) kept.append(QChar(key));
    }
    return kept;
}

void TEdit::keyPressEvent(QKeyEvent *event) {
    if (!OnKeyPress || !TypesCharacter(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    const QString kept = FilterTyped(typed);
    if (kept == typed) {
        QLineEdit::keyPressEvent(event);
    } else if (kept.isEmpty()) {
        event->accept();
    } else {
        QKeyEvent replaced(event->type(), KeyOf(kept), Qt::NoModifier, kept, event->isAutoRepeat());
        QLineEdit::keyPressEvent(&replaced);
    }
}

void TEdit::inputMethodEvent(QInputMethodEvent *event) {
    const QString typed = event->commitString();
    if (!OnKeyPress || typed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const QString kept = FilterTyped(typed);
    if (kept == typed) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&replaced);
}

void TEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // Leaving the window (a box, a menu, another program) is not leaving the control.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    FireEvent(OnExit, static_cast<TObject *>(this));
}

void TEdit::TextTooLong() {
    FireEvent(OnTextTooLong, static_cast<TObject *>(this));
}
