#include "forms/controls.h"

#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/events.h"
#include "sysutils/exceptions.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent) {
    // The click takes the focus itself (mousePressEvent), so the toolkit must not.
    setFocusPolicy(Qt::TabFocus);
    // Enter on the focused button presses it.
    setAutoDefault(true);
    connect(this, &QAbstractButton::clicked, this,
            [this] { FireEvent(OnClick, static_cast<TObject *>(this)); });
}

void TBitBtn::LoadGlyph(const QString &file) {
    glyphFile_ = file;
    SetGlyph(QPixmap(file));
    if (glyph_.isNull() && Application)
        Application->ShowException(Exception(QStringLiteral("The picture %1 cannot be read").arg(file)));
}

void TBitBtn::SetGlyph(const QPixmap &glyph) {
    glyph_ = glyph;
    if (glyph_.isNull()) return;
    const QImage image = glyph_.toImage();
    const QColor transparent = image.pixelColor(0, image.height() - 1);
    glyph_.setMask(glyph_.createMaskFromColor(transparent, Qt::MaskInColor));
    update();
}

void TBitBtn::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !hasFocus()) {
        const unsigned boxesBefore = MessageBoxesShown();
        // The control that had the focus runs its exit handler here.
        setFocus(Qt::MouseFocusReason);
        // A box raised by that handler took the press; a handler that moved the focus elsewhere
        // refused it. Either way the click is dropped.
        if (!hasFocus() || MessageBoxesShown() != boxesBefore) {
            event->accept();
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}

void TBitBtn::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    if (!glyph_.isNull()) {
        const int shift = isDown() ? 1 : 0;
        painter.drawPixmap((width() - glyph_.width()) / 2 + shift, (height() - glyph_.height()) / 2 + shift,
                           glyph_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
