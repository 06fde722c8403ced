/*
 * Converts the program's colour values into screen colours and resolves colour names into values.
 * A value whose high byte is 0x80 is a system colour taken from the application's palette. Any
 * other value is split into its red, green and blue bytes.
 */
#include "forms/graphics.h"

#include <QApplication>
#include <QPalette>
#include <utility>

namespace {

// The system colours the program names, by their index in the low byte.
QColor SystemColor(quint32 index) {
    const QPalette palette = QApplication::palette();
    // Any index without its own case falls back to the palette's window colour.
    switch (index) {
    case 5:
        return palette.color(QPalette::Active, QPalette::Base); // clWindow
    case 8:
        return palette.color(QPalette::Active, QPalette::Text); // clWindowText
    case 13:
        return palette.color(QPalette::Active, QPalette::Highlight); // clHighlight
    case 14:
        return palette.color(QPalette::Active, QPalette::HighlightedText); // clHighlightText
    case 15:
        return palette.color(QPalette::Active, QPalette::Button); // clBtnFace
    default:
        return palette.color(QPalette::Active, QPalette::Window);
    }
}

} // namespace

QColor ColorToQColor(TColor color) {
    if ((color & 0xFF000000u) == 0x80000000u) return SystemColor(color & 0xFFu);
    // The low byte is red, the next is green and the third is blue, so clRed (0x0000FF) gives 255,
    // 0, 0. A high byte other than 0x80 is ignored.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

bool IdentToColor(const QString &ident, TColor &color) {
    static const std::pair<const char *, TColor> names[] = {
        {"clBlack", clBlack},         {"clRed", clRed},
        {"clLime", clLime},           {"clYellow", clYellow},
        {"clBlue", clBlue},           {"clWhite", clWhite},
        {"clWindow", clWindow},       {"clWindowText", clWindowText},
        {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
        {"clBtnFace", clBtnFace},
    };
    // The search compares whole names, exactly and case-sensitively. When no name matches, `color`
    // is left unchanged.
    for (const auto &[name, value] : names)
        if (ident == QLatin1String(name)) {
            color = value;
            return true;
        }
    return false;
}
