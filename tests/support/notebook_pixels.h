#pragma once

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
