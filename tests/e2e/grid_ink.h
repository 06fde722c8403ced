#pragma once

#include <QColor>
#include <QImage>

// Pixels of the grid drawn in the text colours of overdue rows: pure red (past 55 days) and
// pure blue (past 50).
struct Ink {
    int red = 0, blue = 0;
};

inline Ink TextInk(const QImage &grid) {
    Ink ink;
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x) {
            const QColor c = grid.pixelColor(x, y);
            if (c.red() >= 0xc0 && c.green() < 0x50 && c.blue() < 0x50) ++ink.red;
            if (c.blue() >= 0xc0 && c.red() < 0x50 && c.green() < 0x50) ++ink.blue;
        }
    return ink;
}
