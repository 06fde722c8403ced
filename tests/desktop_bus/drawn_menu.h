#pragma once

#include "menu_layout.h"

#include <QImage>
#include <QRect>

#include <optional>

// A menu a panel drew, read from a picture of the screen: its frame, and from top to bottom its
// rows, an item's text or the thin line between groups. Whatever the theme's sizes, the rows
// follow the entries the panel was served, one for one.
struct DrawnMenu {
    struct Row {
        int top = 0, bottom = 0; // on the screen, inclusive
        bool line = false;
        bool operator==(const Row &) const = default;
    };
    QRect frame; // on the screen
    std::vector<Row> rows;
    bool operator==(const DrawnMenu &) const = default;
};

// The light menu on the dark root window in `shot`, taken with its top left at `origin` on
// the screen; nullopt when there is none.
std::optional<DrawnMenu> ReadDrawnMenu(const QImage &shot, QPoint origin);

// Whether the rows are the shown entries in order: text for an item, a line for a separator.
bool RowsMatch(const DrawnMenu &menu, const std::vector<MenuEntry> &entries);

// The middle of `label`'s row; nullopt when the rows do not match the entries or it is not there.
std::optional<QPoint> PlaceOf(const DrawnMenu &menu, const std::vector<MenuEntry> &entries,
                              const QString &label);

// The rows and the entries side by side, for a failure's message.
QString Describe(const std::optional<DrawnMenu> &menu, const std::vector<MenuEntry> &entries);
