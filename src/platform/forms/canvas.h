#pragma once

#include "forms/graphics.h"

#include <QFont>
#include <QString>

class QPainter;

// A font as controls describe it; Height negative means character height in pixels.
class TFont {
  public:
    TColor Color = clWindowText;
    QString Name = QStringLiteral("宋体");
    int Height = -12;

    QFont ToQFont() const;
};

class TBrush {
  public:
    TColor Color = clWhite;
};

class TPen {
  public:
    TColor Color = clBlack;
};

// Drawing surface over a QPainter. Only valid while its owner paints; outside that,
// drawing calls do nothing.
class TCanvas {
  public:
    TFont *Font = &font_;
    TBrush *Brush = &brush_;
    TPen *Pen = &pen_;

    // Fills with the brush and outlines with the pen; Right and Bottom lie outside.
    void Rectangle(int Left, int Top, int Right, int Bottom);
    void FillRect(const TRect &rect);
    // Writes text at (x, y) (top-left of the text) in the font, clipped to the rectangle.
    void TextRect(const TRect &rect, int x, int y, const QString &text);
    int TextWidth(const QString &text) const;

    QPainter *Painter() const { return painter_; }
    void SetPainter(QPainter *painter) { painter_ = painter; }

  private:
    TFont font_;
    TBrush brush_;
    TPen pen_;
    QPainter *painter_ = nullptr;
};
