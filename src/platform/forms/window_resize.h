#pragma once

#include <QSize>

class QWidget;

// Resizes a top-level window at once, keeping its left and top. A width or height of 0
// unmaps the window; a later size above 0 maps it again where the form says, without
// activating it.
void ResizeWindow(QWidget *window, QSize size);

// Where the window system would otherwise tile it (Wayland), the window keeps the size it has:
// its least and largest sizes are made that size. Before the window is first shown, and
// after each resize.
void KeepWindowAtItsSize(QWidget *window);
