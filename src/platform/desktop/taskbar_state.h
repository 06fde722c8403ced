#pragma once

class QWidget;

// Keeps the window off the task bar and the pager. Call it before the window
// is first mapped and again before every restore: window managers drop the
// states of a window that was unmapped. Goes through the desktop shell seam.
void ApplyTaskbarState(QWidget *window);

// The real work behind the seam: sets (skip) or clears _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER on the window's X window (nothing off X11).
void SetSkipTaskbarStates(QWidget *window, bool skip = true);

// Whether a window can be kept off the task bar here (X11, and no desktop at all). Elsewhere
// (Wayland) every window has a button.
bool TaskbarButtonCanBeHidden();
