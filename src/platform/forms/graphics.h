#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

// A colour value as the program writes it: 0x00BBGGRR, or a system colour
// (high byte 0x80, low byte the system colour's index).
using TColor = quint32;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clHighlightText = 0x8000000E;
inline constexpr TColor clBtnFace = 0x8000000F;

// The screen colour of a value; system colours come from the application's palette.
QColor ColorToQColor(TColor color);

// The value of a colour named as the program writes it ("clBtnFace"); false for other names.
bool IdentToColor(const QString &ident, TColor &color);

// A rectangle by its edges; Right and Bottom lie just outside it.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
