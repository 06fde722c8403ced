#pragma once

#include <QObject>
#include <QString>
#include <any>

// Sets the event `event` ("OnClick") of a control to a handler held as that event's type.
// False when the control publishes no such event; throws when the handler is of another type.
bool BindEvent(QObject *control, const QString &event, const std::any &handler);
