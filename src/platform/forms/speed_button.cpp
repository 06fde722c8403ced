/*
 * A flat button that never takes focus and fires OnClick when clicked. It draws only a shaded
 * frame, and only while hovered or pressed.
 */
#include "forms/controls.h"

#include "forms/events.h"

#include <QEvent>
#include <QPainter>
#include <qdrawutil.h>

TSpeedButton::TSpeedButton(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this,
            [this] { FireEvent(OnClick, static_cast<TObject *>(this)); });
}

bool TSpeedButton::event(QEvent *event) {
    // Repainting on hover enter and leave makes the frame appear and disappear. This relies on the
    // WA_Hover attribute set in the constructor.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QAbstractButton::event(event);
}

void TSpeedButton::paintEvent(QPaintEvent *) {
    // Transparent: the form's picture supplies the face; only the frame is ours.
    const bool pressed = isDown();
    if (!pressed && !underMouse()) return;
    QPainter painter(this);
    // The frame is sunken while pressed and raised while hovered, with a line width of 1.
    qDrawShadeRect(&painter, rect(), palette(), pressed, 1);
}
