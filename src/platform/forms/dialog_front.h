#pragma once

class QWidget;

// The main form stays on top of other windows; a dialog or box opened over it must come up
// above it, with the focus, or a modal one would hold the program with nothing to click.
// Call before the dialog is shown.
void OpenInFront(QWidget *dialog);
