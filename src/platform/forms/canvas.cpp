/*
 * Draws rectangles, fills and clipped text through whatever QPainter the owner set, and turns a
 * TFont into a QFont. Every drawing call returns at once while no painter is set. Rectangle and
 * TextRect save and restore the painter around their pen, brush, font and clip changes, so the
 * owner's painter state is left as it was.
 */
#include "forms/canvas.h"

#include <QFontMetrics>
#include <QPainter>

QFont TFont::ToQFont() const {
    QFont font(Name);
    // Negative: the character height; positive: the cell height, which the character nearly fills.
    font.setPixelSize(qMax(1, Height < 0 ? -Height : Height));
    return font;
}

void TCanvas::Rectangle(int Left, int Top, int Right, int Bottom) {
    // A zero-sized or inverted rectangle draws nothing: Left 10 and Right 10 give no width.
    if (!painter_ || Right <= Left || Bottom <= Top) return;
    painter_->save();
    painter_->fillRect(QRect(Left, Top, Right - Left, Bottom - Top), ColorToQColor(brush_.Color));
    painter_->setPen(QPen(ColorToQColor(pen_.Color), 0));
    painter_->setBrush(Qt::NoBrush);
    // A stroked QRect covers its size plus the pen: this outlines Left..Right-1, Top..Bottom-1.
    painter_->drawRect(QRect(Left, Top, Right - Left - 1, Bottom - Top - 1));
    painter_->restore();
}

void TCanvas::FillRect(const TRect &rect) {
    if (!painter_) return;
    painter_->fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                       ColorToQColor(brush_.Color));
}

void TCanvas::TextRect(const TRect &rect, int x, int y, const QString &text) {
    if (!painter_) return;
    painter_->save();
    painter_->setClipRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                          Qt::IntersectClip);
    const QFont font = font_.ToQFont();
    painter_->setFont(font);
    painter_->setPen(ColorToQColor(font_.Color));
    // drawText takes the baseline, so adding the ascent makes (x, y) the text's top: with ascent
    // 10, y 5 puts the baseline at 15.
    painter_->drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
    painter_->restore();
}

int TCanvas::TextWidth(const QString &text) const {
    return QFontMetrics(font_.ToQFont()).horizontalAdvance(text);
}
