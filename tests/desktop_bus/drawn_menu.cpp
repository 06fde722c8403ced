#include "drawn_menu.h"

#include <QHash>

#include <cstdlib>

namespace {

bool Light(QRgb pixel) {
    return qGray(pixel) > 200;
}

// Ink is whatever stands out from the menu's background: text, check marks, separator lines
// (a theme's are often faint).
bool Ink(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
               std::abs(qBlue(pixel) - qBlue(background)) >
           24;
}

QRgb MostCommon(const QImage &shot, const QRect &area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb found = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), found = it.key();
    return found;
}

} // namespace

std::optional<DrawnMenu> ReadDrawnMenu(const QImage &shot, QPoint origin) {
    if (shot.isNull()) return std::nullopt;
    QRect frame;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (Light(shot.pixel(x, y))) frame |= QRect(x, y, 1, 1);
    // Inside the frame's border; a menu's padding is wider than that.
    const QRect inside = frame.adjusted(3, 3, -3, -3);
    if (inside.width() < 20 || inside.height() < 10) return std::nullopt;
    const QRgb background = MostCommon(shot, inside);

    DrawnMenu menu{frame.translated(origin), {}};
    const auto lastRow = [&]() -> DrawnMenu::Row * {
        return menu.rows.empty() ? nullptr : &menu.rows.back();
    };
    int blank = 0; // rows without ink since the last row with some
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int ink = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += Ink(shot.pixel(x, y), background);
        if (ink == 0) {
            ++blank;
            continue;
        }
        // A separator is a line across nearly the whole width, a pixel or two high; text is
        // sparser, and a glyph's strokes may leave a blank row or two within its height.
        const bool across = ink * 10 >= inside.width() * 6;
        DrawnMenu::Row *last = lastRow();
        if (last && !last->line && !across && blank < 4) {
            last->bottom = y;
        } else if (last && last->line && across && blank == 0) {
            last->bottom = y;
        } else {
            menu.rows.push_back({y, y, across});
        }
        blank = 0;
    }
    for (DrawnMenu::Row &row : menu.rows) {
        row.top += origin.y();
        row.bottom += origin.y();
        // Thicker than a line: a row of text whose strokes happened to span the width.
        if (row.line && row.bottom - row.top > 2) row.line = false;
    }
    return menu;
}

bool RowsMatch(const DrawnMenu &menu, const std::vector<MenuEntry> &entries) {
    const std::vector<MenuEntry> shown = ShownEntries(entries);
    if (shown.empty() || shown.size() != menu.rows.size()) return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].separator != menu.rows[i].line) return false;
    return true;
}

std::optional<QPoint> PlaceOf(const DrawnMenu &menu, const std::vector<MenuEntry> &entries,
                              const QString &label) {
    if (!RowsMatch(menu, entries)) return std::nullopt;
    const std::vector<MenuEntry> shown = ShownEntries(entries);
    for (size_t i = 0; i < shown.size(); ++i)
        if (!shown[i].separator && shown[i].label == label)
            return QPoint(menu.frame.center().x(), (menu.rows[i].top + menu.rows[i].bottom) / 2);
    return std::nullopt;
}

QString Describe(const std::optional<DrawnMenu> &menu, const std::vector<MenuEntry> &entries) {
    QStringList drawn, served;
    if (menu)
        for (const DrawnMenu::Row &row : menu->rows)
            drawn << QStringLiteral("%1 %2-%3")
                         .arg(row.line ? QStringLiteral("line") : QStringLiteral("text"))
                         .arg(row.top)
                         .arg(row.bottom);
    for (const MenuEntry &entry : ShownEntries(entries))
        served << (entry.separator ? QStringLiteral("—") : entry.label);
    return QStringLiteral("drawn: %1; served: %2")
        .arg(menu ? drawn.join(QStringLiteral(", ")) : QStringLiteral("no menu"),
             served.join(QLatin1Char(' ')));
}
