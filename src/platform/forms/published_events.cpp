/*
 * Binds a form's handler to a control's event by name. Each pairing of a class, an event name and
 * a member is tried in turn.
 */
#include "forms/published_events.h"

#include "forms/controls.h"
#include "forms/dbgrid.h"
#include "forms/form.h"
#include "forms/menus.h"
#include "sysutils/exceptions.h"

namespace {

template <class C, class E>
bool Assign(QObject *control, const QString &event, const char *name, E C::*member, const std::any &handler) {
    auto *object = dynamic_cast<C *>(control);
    // When the control has the wrong class or the name differs, the result is false and the next
    // pairing is tried.
    if (!object || event != QLatin1String(name)) return false;
    // The pointer form of any_cast returns null on a type mismatch instead of throwing. The
    // handler must hold exactly E.
    const E *bound = std::any_cast<E>(&handler);
    if (!bound)
        throw Exception(QStringLiteral("The handler bound to %1.%2 does not fit the event")
                            .arg(control->objectName(), event));
    object->*member = *bound;
    return true;
}

} // namespace

bool BindEvent(QObject *control, const QString &event, const std::any &handler) {
    // The chain stops at the first match. OnClick appears three times because each class keeps its
    // own member. A control that matches no pairing gives false.
    return Assign(control, event, "OnCreate", &TForm::OnCreate, handler) ||
           Assign(control, event, "OnShow", &TForm::OnShow, handler) ||
           Assign(control, event, "OnExit", &TEdit::OnExit, handler) ||
           Assign(control, event, "OnKeyPress", &TEdit::OnKeyPress, handler) ||
           Assign(control, event, "OnTextTooLong", &TEdit::OnTextTooLong, handler) ||
           Assign(control, event, "OnClick", &TSpeedButton::OnClick, handler) ||
           Assign(control, event, "OnClick", &TBitBtn::OnClick, handler) ||
           Assign(control, event, "OnClick", &TMenuItem::OnClick, handler) ||
           Assign(control, event, "OnMouseDown", &TImage::OnMouseDown, handler) ||
           Assign(control, event, "OnMouseUp", &TImage::OnMouseUp, handler) ||
           Assign(control, event, "OnMouseMove", &TImage::OnMouseMove, handler) ||
           Assign(control, event, "OnColExit", &TDBGrid::OnColExit, handler) ||
           Assign(control, event, "OnDrawColumnCell", &TDBGrid::OnDrawColumnCell, handler) ||
           Assign(control, event, "OnEditTextTooLong", &TDBGrid::OnEditTextTooLong, handler);
}
