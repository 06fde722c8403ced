/*
 * A picture control that draws its image at the top-left corner. It can resize itself to the
 * picture or follow its parent's client area. Qt mouse events become OnMouseDown, OnMouseMove and
 * OnMouseUp, each carrying the button and the shift state. A left press captures the mouse, so
 * moves and the release outside the control are still delivered until the button is released.
 */
#include "forms/controls.h"

#include "forms/application.h"
#include "forms/events.h"
#include "sysutils/exceptions.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        // Any other button is reported as the left one.
        return mbLeft;
    }
}

TShiftState ShiftOf(const QMouseEvent *event) {
    TShiftState shift;
    const auto keys = event->modifiers();
    if (keys & Qt::ShiftModifier) shift << ssShift;
    if (keys & Qt::AltModifier) shift << ssAlt;
    if (keys & Qt::ControlModifier) shift << ssCtrl;
    const auto buttons = event->buttons();
    if (buttons & Qt::LeftButton) shift << ssLeft;
    if (buttons & Qt::RightButton) shift << ssRight;
    if (buttons & Qt::MiddleButton) shift << ssMiddle;
    // QWidget's default double-click handler calls mousePressEvent, so the press event sees this
    // type and reports ssDouble.
    if (event->type() == QEvent::MouseButtonDblClick) shift << ssDouble;
    return shift;
}

} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent) {
    // Moves arrive without a button held, as the background's drag relies on.
    setMouseTracking(true);
}

void TImage::PictureChanged() {
    // Auto-size acts only when there is a picture; an empty picture leaves the size as it is.
    if (autoSize_ && !picture_.Empty()) resize(picture_.Size());
    update();
}

void TImage::LoadPicture(const QString &file) {
    pictureFile_ = file;
    const QString error = picture_.LoadFromFile(file);
    // The control is redrawn before the error is reported, so a failed load already shows as an
    // empty picture.
    PictureChanged();
    // Without an Application object, the error is not shown.
    if (!error.isEmpty() && Application)
        Application->ShowException(
            Exception(QStringLiteral("The picture %1 cannot be read: %2").arg(file, error)));
}

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    PictureChanged();
}

void TImage::SetClientAligned(bool aligned) {
    // The early return keeps the event filter from being installed on the parent twice.
    if (aligned == clientAligned_) return;
    clientAligned_ = aligned;
    QWidget *parent = parentWidget();
    if (!parent) return;
    if (aligned) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    } else {
        parent->removeEventFilter(this);
    }
}

bool TImage::eventFilter(QObject *watched, QEvent *event) {
    if (clientAligned_ && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Returns the base result, so the parent's resize is still handled normally.
    return QWidget::eventFilter(watched, event);
}

void TImage::paintEvent(QPaintEvent *) {
    // Icons are kept, not drawn; images at their own size, never stretched.
    if (picture_.Graphic().isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_.Graphic());
}

bool TImage::Delivers(QMouseEvent *event) const {
    // While the mouse is captured, points outside the rectangle are delivered too, so x and y may
    // be negative or beyond the width.
    return captured_ || rect().contains(event->position().toPoint());
}

void TImage::mousePressEvent(QMouseEvent *event) {
    // Only the left button captures the mouse.
    if (event->button() == Qt::LeftButton) captured_ = true;
    const QPoint at = event->position().toPoint();
    FireEvent(OnMouseDown, static_cast<TObject *>(this), ButtonOf(event->button()), ShiftOf(event), at.x(),
              at.y());
}

void TImage::mouseMoveEvent(QMouseEvent *event) {
    if (!Delivers(event)) return;
    const QPoint at = event->position().toPoint();
    FireEvent(OnMouseMove, static_cast<TObject *>(this), ShiftOf(event), at.x(), at.y());
}

void TImage::mouseReleaseEvent(QMouseEvent *event) {
    // Delivery is decided before the capture is released, so a release that ends a drag outside
    // the control is still reported.
    const bool delivered = Delivers(event);
    if (event->button() == Qt::LeftButton) captured_ = false;
    if (!delivered) return;
    const QPoint at = event->position().toPoint();
    FireEvent(OnMouseUp, static_cast<TObject *>(this), ButtonOf(event->button()), ShiftOf(event), at.x(),
              at.y());
}
