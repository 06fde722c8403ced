#pragma once

#include "x_session.h"

#include <optional>

// ruvo's message boxes on a desktop, found and read as an officer meets them.

// The viewable windows of `pid` titled `title`, other than `form`.
std::vector<XWindow> ViewableBoxes(const XSession &session, qint64 pid, XWindow form, const QString &title);

// The first such window within `timeoutMs`.
std::optional<XWindow> WaitForBox(const XSession &session, qint64 pid, XWindow form, const QString &title,
                                  int timeoutMs = waitMs);

// Empties the primary selection, so that the next text read from it is new.
void ClearSelection(const XSession &session);
// The primary selection once something is in it, within `timeoutMs`; empty if nothing came.
QString SelectedText(const XSession &session, int timeoutMs = 3000);

// The box's message line, selected with three clicks as an officer copies it (the message
// is selectable); empty when nothing came into the selection.
QString BoxMessage(const XSession &session, XWindow box);

// Closes the box with Enter, its default button; false when it stayed.
bool CloseBox(const XSession &session, XWindow box);
