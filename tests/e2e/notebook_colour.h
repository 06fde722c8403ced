#pragma once

#include "x_session.h"

#include <QColor>
#include <QImage>

// The three notebooks the tray shows, one for each alert level.
enum class Notebook { Grey, Blue, Red };

inline const char *Name(Notebook n) {
    return n == Notebook::Red ? "red" : n == Notebook::Blue ? "blue" : "grey";
}

// The notebook's colour as the tray shows it: red and blue covers are pure enough to count.
inline Notebook ColourOf(const QImage &icon) {
    int red = 0, blue = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            if (c.red() >= 0x80 && c.green() < 0x40 && c.blue() < 0x40) ++red;
            if (c.blue() >= 0x80 && c.red() < 0x40 && c.green() < 0x40) ++blue;
        }
    const int enough = icon.width() * icon.height() / 10;
    return red >= enough ? Notebook::Red : blue >= enough ? Notebook::Blue : Notebook::Grey;
}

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
