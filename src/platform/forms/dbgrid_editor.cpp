#include "forms/dbgrid_editor.h"

#include "forms/dbgrid.h"
#include "forms/events.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

TInplaceEdit::TInplaceEdit(TDBGrid *grid, QWidget *parent) : TByteLimitedEdit(parent), grid_(grid) {
    setFrame(false);
    // Never a stop of the form's Tab chain: the grid hands it the focus itself.
    setFocusPolicy(Qt::ClickFocus);
    // Every change of the text passes the grid's check; a menu or a drop would bypass it.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    hide();
}

bool TInplaceEdit::AtLeftSide() const {
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    return start == 0 && (end == 0 || end == text().size());
}

bool TInplaceEdit::AtRightSide() const {
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    return (start == 0 || start == end) && end == text().size();
}

bool TInplaceEdit::BelongsToGrid(const QKeyEvent *event) const {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        return true;
    case Qt::Key_Delete:
        return ctrl;
    // Arrows leave the text only from its edge (or the whole text selected), or with Ctrl.
    case Qt::Key_Left:
    case Qt::Key_Home:
        return ctrl || (!shift && AtLeftSide());
    case Qt::Key_Right:
    case Qt::Key_End:
        return ctrl || (!shift && AtRightSide());
    default:
        return false;
    }
}

bool TInplaceEdit::ChangesText(const QKeyEvent *event) {
    static const QKeySequence::StandardKey changing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
    };
    for (QKeySequence::StandardKey key : changing)
        if (event->matches(key)) return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
}

void TInplaceEdit::keyPressEvent(QKeyEvent *event) {
    // The wheel may have scrolled the cell away; a key acts on the cell the operator sees.
    grid_->BringEditorIntoView();
    if (BelongsToGrid(event)) {
        grid_->GridKey(event);
        return;
    }
    if (ChangesText(event) && !grid_->AllowEditorChange()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TInplaceEdit::inputMethodEvent(QInputMethodEvent *event) {
    grid_->BringEditorIntoView();
    if (!event->commitString().isEmpty() && !grid_->AllowEditorChange()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TInplaceEdit::mouseReleaseEvent(QMouseEvent *event) {
    // The line edit pastes the selection on this release, where the window system has one.
    const bool pastes = event->button() == Qt::MiddleButton && !isReadOnly() &&
                        QGuiApplication::clipboard()->supportsSelection() &&
                        !QGuiApplication::clipboard()->text(QClipboard::Selection).isEmpty();
    if (pastes) {
        grid_->BringEditorIntoView();
        if (!grid_->AllowEditorChange()) {
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TInplaceEdit::TextTooLong() {
    grid_->EditorTextTooLong();
}
