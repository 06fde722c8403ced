#pragma once

#include <QSize>

// A form designed at a fixed size must fit the screen it opens on. Where the primary screen's
// available area, at the scale the desktop gives it, is smaller than `designed`, the whole
// program is drawn smaller (Qt's scale factor lowered), so the form keeps its proportions and
// every part of it stays on screen. Call before the first window is made.
void FitScaleToScreen(QSize designed);
