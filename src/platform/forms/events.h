#pragma once

#include <functional>
#include <utility>

// Runs a piece of event handling inside the application's exception handling: whatever
// it throws is shown by the application (nothing for EAbort) and goes no further.
// Returns whether the body ran to its end.
bool RunGuarded(const std::function<void()> &body);

// Fires an event handler, if one is bound, inside the application's exception handling.
// Every control fires its events through here.
// Returns false when the handler threw.
template <class Handler, class... Args> bool FireEvent(const Handler &handler, Args &&...args) {
    if (!handler) return true;
    return RunGuarded([&] { handler(std::forward<Args>(args)...); });
}

// Binds a member function of a form as an event handler: Edit1->OnExit = Bind(this, &TForm1::Edit1Exit).
template <class C, class... Args> std::function<void(Args...)> Bind(C *object, void (C::*member)(Args...)) {
    return [object, member](Args... args) { (object->*member)(std::forward<Args>(args)...); };
}
