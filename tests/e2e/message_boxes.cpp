/*
 * Finds ruvo's message boxes among a process's windows, waits for one, reads its message through
 * the X primary selection and closes it. BoxMessage empties the selection, triple-clicks the
 * message line, then polls xclip until new text arrives or time runs out.
 */
#include "message_boxes.h"

std::vector<XWindow> ViewableBoxes(const XSession &session, qint64 pid, XWindow form, const QString &title) {
    std::vector<XWindow> boxes;
    for (XWindow w : session.FindWindows(title, pid)) {
        const auto info = session.Info(w);
        // The form shares the title and process, so it is left out; a window that vanished has no
        // info and is skipped.
        if (w != form && info && info->viewable) boxes.push_back(w);
    }
    return boxes;
}

std::optional<XWindow> WaitForBox(const XSession &session, qint64 pid, XWindow form, const QString &title,
                                  int timeoutMs) {
    std::optional<XWindow> box;
    WaitUntil(
        [&] {
            const auto boxes = ViewableBoxes(session, pid, form, title);
            // Takes the first box listed; on timeout the optional stays empty.
            if (!boxes.empty()) box = boxes.front();
            return box.has_value();
        },
        timeoutMs);
    return box;
}

void ClearSelection(const XSession &session) {
    // xclip keeps serving the empty selection from the background until the program takes it.
    session.Tool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"),
                                           QStringLiteral("-i"), QStringLiteral("/dev/null")});
}

QString SelectedText(const XSession &session, int timeoutMs) {
    QString selected;
    WaitUntil(
        [&] {
            selected =
                session.Tool(QStringLiteral("xclip"),
                             {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
            return !selected.isEmpty();
        },
        timeoutMs);
    return selected;
}

QString BoxMessage(const XSession &session, XWindow box) {
    const auto info = session.Info(box);
    if (!info) return {};
    const QRect geometry = info->geometry;
    // Horizontally centred, 18 pixels below the top edge: a box at 100,200 that is 300 wide gives
    // 250,218.
    const QPoint message = geometry.topLeft() + QPoint(geometry.width() / 2, 18);
    // Without this, SelectedText could return an earlier message at once.
    ClearSelection(session);
    session.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(message.x()), QString::number(message.y()),
                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                  QStringLiteral("1")});
    return SelectedText(session).trimmed();
}

bool CloseBox(const XSession &session, XWindow box) {
    // The key goes to whatever window has the focus, not to the box itself.
    session.Key(QStringLiteral("Return"));
    return WaitUntil([&] {
        const auto info = session.Info(box);
        // A window that is gone counts as closed, as does one no longer viewable.
        return !info || !info->viewable;
    });
}
