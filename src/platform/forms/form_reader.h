#pragma once

#include "forms/form.h"

#include <QString>
#include <any>
#include <map>

// A form's event handlers by name, each as the event type it serves
// (`Bind(this, &TForm1::SpeedButton1Click)`, a TNotifyEvent).
using THandlers = std::map<QString, std::any>;

// Builds a form from form data in Qt Designer's format (.ui), as the designer wrote it:
// - the root widget's properties go to the form; each child widget or action becomes a
//   control or menu item of the named class and name, owned by the form;
// - a property is set through Qt's property system, so a control's published properties
//   are what form data may set; a colour may be named ("clBtnFace"), a font's point size
//   is read at the form's PixelsPerInch;
// - a `column` is added to its control through AddColumn(), an `addaction` through AddItem();
// - the tab stops give the tab order; each connection binds a control's event (OnClick)
//   to the form's handler of that name.
// A property, event, handler or class the form data names and nothing publishes, or a
// value that does not fit, is an error: the form data is never half applied silently.
void ReadFormData(TForm *form, const QString &fileName, const THandlers &handlers);

[[noreturn]] void MissingComponent(const QString &name);

// The form's component of that name, as its class; throws when there is none.
template <class T> void FindComponent(TForm *form, T *&component, const char *name) {
    component = dynamic_cast<T *>(form->findChild<QObject *>(QLatin1String(name)));
    if (!component) MissingComponent(QLatin1String(name));
}
