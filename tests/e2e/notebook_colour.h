#pragma once

#include "support/notebook_pixels.h"
#include "x_session.h"

#include <QColor>
#include <QImage>

// The colour the tray shows for the program `pid` once it is `expected`, else the last one
// seen; each look is saved as the artefact `artifact`.
inline Notebook WaitForNotebook(const XSession &session, qint64 pid, Notebook expected,
                                const QString &artifact, int timeoutMs = waitMs) {
    Notebook seen = Notebook::Grey;
    WaitUntil(
        [&] {
            const auto icon = session.DockedIconOf(pid);
            if (!icon) return false;
            seen = ColourOf(QImage(session.Screenshot(artifact, icon->geometry)));
            return seen == expected;
        },
        timeoutMs);
    return seen;
}
