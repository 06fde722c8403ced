/*
 * Keyboard navigation and the choice of the current cell for the grid. A printable key opens the
 * in-place editor over the current cell and is sent on to it; every other key goes through
 * GridKey, which runs NavigationKey inside RunGuarded, so a failing data set call is reported and
 * the key still counts as handled. Rows move through the linked data set's cursor (MoveBy, First,
 * Last, SetRecNo, Cancel, Append, Delete), and columns through MoveColumn, which writes the editor
 * text and fires OnColExit before changing col_. Mouse clicks on data cells reach ClickCell.
 */
#include "forms/dbgrid.h"

#include "db/field.h"
#include "forms/dbgrid_editor.h"
#include "forms/dialogs.h"
#include "forms/events.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

void TDBGrid::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    // Shift still counts as typing; Ctrl or Alt make the key a command.
    const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!typing) {
        GridKey(event);
        return;
    }
    // Typing opens the editor over the current cell and goes on there, replacing its text.
    const TColumn *column = SelectedColumn();
    if (!column || column->ReadOnly) return;
    RunGuarded([&] {
        LinkedDataSet();
        ShowEditor();
    });
    // ShowEditor may refuse or throw, so the key is resent only to an editor that opened; it then
    // arrives as the editor's first typed character.
    if (editorActive_) QCoreApplication::sendEvent(editor_, event);
}

void TDBGrid::inputMethodEvent(QInputMethodEvent *event) {
    const TColumn *column = SelectedColumn();
    if (event->commitString().isEmpty() || !column || column->ReadOnly) return;
    RunGuarded([&] {
        LinkedDataSet();
        ShowEditor();
    });
    if (editorActive_) QCoreApplication::sendEvent(editor_, event);
}

void TDBGrid::GridKey(QKeyEvent *event) {
    bool handled = true; // a key that failed was still the grid's: it goes no further
    RunGuarded([&] {
        LinkedDataSet();
        handled = NavigationKey(event);
    });
    if (handled)
        event->accept();
    else
        event->ignore();
}

bool TDBGrid::NavigationKey(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int last = columns_.Count() - 1;
    // -1 when not browsing; only the branches that check Browsing() use it.
    const int current = Browsing() ? linked_->CurrentIndex() : -1;
    switch (event->key()) {
    case Qt::Key_Up:
        if (!Browsing()) return true;
        // Ctrl+Up goes to the top row on screen: topRow_ 10 and current 14 give MoveBy(-4);
        // Ctrl+Down with 8 visible rows gives MoveBy(3), to row 17.
        if (ctrl)
            linked_->MoveBy(topRow_ - current);
        else
            PriorRow();
        return true;
    case Qt::Key_Down:
        if (!Browsing()) return true;
        if (ctrl)
            linked_->MoveBy(topRow_ + VisibleRowCount() - 1 - current);
        else
            NextRow(true);
        return true;
    case Qt::Key_PageUp:
        if (Browsing()) linked_->MoveBy(-VisibleRowCount());
        return true;
    case Qt::Key_PageDown:
        if (Browsing()) linked_->MoveBy(VisibleRowCount());
        return true;
    case Qt::Key_Left:
        MoveColumn(ctrl ? 0 : col_ - 1);
        return true;
    case Qt::Key_Right:
        MoveColumn(ctrl ? last : col_ + 1);
        return true;
    case Qt::Key_Home:
        if (!ctrl)
            MoveColumn(0);
        else if (Browsing())
            linked_->First();
        return true;
    case Qt::Key_End:
        if (!ctrl)
            MoveColumn(last);
        else if (Browsing())
            linked_->Last();
        return true;
    case Qt::Key_Tab:
        // Alt+Tab is left unhandled, so the event is ignored.
        if (event->modifiers() & Qt::AltModifier) return false;
        TabCell(!(event->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Backtab:
        TabCell(false);
        return true;
    case Qt::Key_Escape:
        ResetEdit();
        return true;
    case Qt::Key_Delete:
        // Plain Delete belongs to the editor's text, not to the grid.
        if (!ctrl) return false;
        DeleteRow();
        return true;
    case Qt::Key_F2:
        ShowEditor(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return opens the editor, or writes its text to the field and closes it.
        if (!editorActive_) {
            ShowEditor();
        } else {
            UpdateData();
            HideEditor();
        }
        return true;
    default:
        return false;
    }
}

void TDBGrid::MoveColumn(int index) {
    if (columns_.Count() == 0) return;
    // Clamped, so Left on column 0 stays there; the editor text is still written before the
    // same-column return.
    index = std::clamp(index, 0, columns_.Count() - 1);
    UpdateData();
    const int leaving = col_;
    if (index == leaving) return;
    // OnColExit may itself move the column; that nested call skips the event and moves at once,
    // and the outer call then sees col_ changed and stops. The Reset guard clears the flag even
    // when the handler throws.
    if (!inColExit_) {
        inColExit_ = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{inColExit_};
        if (OnColExit) OnColExit(this);
        if (col_ != leaving) return; // the handler chose a column itself
    }
    col_ = index;
    LoadEditorText();
    ScrollToColumn();
    PlaceEditor();
    viewport()->update();
}

bool TDBGrid::UntouchedNewRow() const {
    // A row being inserted whose fields are unchanged and whose editor text is untouched.
    return Browsing() && linked_->State() == TDataSetState::dsInsert && !linked_->Modified() &&
           !editorModified_;
}

void TDBGrid::PriorRow() {
    // Up from a new row nobody typed in drops it, landing on the row it was started from.
    if (UntouchedNewRow())
        linked_->Cancel();
    else
        linked_->MoveBy(-1);
}

void TDBGrid::NextRow(bool appendAtEnd) {
    if (UntouchedNewRow()) return; // already the new row at the end
    linked_->MoveBy(1);
    // A new row is appended only when the move reached the end and the data set can be modified.
    if (appendAtEnd && linked_->Eof() && linked_->CanModify()) linked_->Append();
}

void TDBGrid::TabCell(bool forward) {
    const int last = columns_.Count() - 1;
    if (last < 0) return;
    if (forward && col_ == last) {
        // From the last column Tab goes to the next row's first column, never appending.
        if (Browsing()) NextRow(false); // only Down appends a row
        MoveColumn(0);
    } else if (!forward && col_ == 0) {
        if (Browsing()) PriorRow();
        MoveColumn(last);
    } else {
        MoveColumn(forward ? col_ + 1 : col_ - 1);
    }
}

void TDBGrid::MoveToRow(int row) {
    if (!Browsing() || row == linked_->CurrentIndex()) return;
    // A position, not a distance: posting or cancelling a new row first may shift the cursor.
    if (row < linked_->RecordCount()) linked_->SetRecNo(row + 1);
}

void TDBGrid::ResetEdit() {
    // The first Esc takes back the text being typed; the next one cancels the row's edit.
    if (editorModified_) {
        editorModified_ = false;
        LoadEditorText();
    } else if (Browsing()) {
        linked_->Cancel();
    }
    HideEditor();
}

void TDBGrid::DeleteRow() {
    // Nothing happens on an empty or unmodifiable data set; otherwise the operator must confirm,
    // with OK as the default.
    if (!Browsing() || linked_->IsEmpty() || !linked_->CanModify()) return;
    TMessageBoxRequest request;
    request.Caption = QStringLiteral("Confirm");
    request.Text = QStringLiteral("Delete record?");
    request.Icon = QMessageBox::Question;
    request.Buttons = QMessageBox::Ok | QMessageBox::Cancel;
    request.DefaultButton = QMessageBox::Ok;
    if (ShowMessageBox(request) != QMessageBox::Ok) return;
    editorModified_ = false;
    linked_->Delete();
}

void TDBGrid::ClickCell(int column, int row) {
    // Worked out before the row moves, so only a second click on the cell that was already current
    // opens the editor, keeping its text unselected.
    const bool onCurrent = Browsing() && row == linked_->CurrentIndex() && column == col_;
    // The row first, with its scroll events; then the column, with its exit.
    MoveToRow(row);
    if (column < 0) return;
    if (column != col_)
        MoveColumn(column);
    else if (onCurrent)
        ShowEditor(false);
}
