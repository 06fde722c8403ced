/*
 * Sets or clears the skip-taskbar and skip-pager states on a widget's X window through xcb.
 * SetSkipTaskbarStates interns the three atoms and then takes one of two paths: for a mapped
 * window it sends the window manager a _NET_WM_STATE client message by way of the root window, and
 * for an unmapped one it rewrites the _NET_WM_STATE property itself. Every xcb reply is held in a
 * Reply so it is freed on each return.
 */
#include "desktop/taskbar_state.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// xcb hands back its replies in malloc'd memory, so they must be released with free rather than
// delete.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool IsMapped(xcb_connection_t *connection, xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    // A viewable or an unviewable window both count as mapped, since only XCB_MAP_STATE_UNMAPPED
    // is excluded.
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

// A withdrawn window carries its states as a property, which the window
// manager reads when the window is mapped; other states there are kept.
void SetStatesInProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmState,
                         const std::array<xcb_atom_t, 2> &changed, bool add) {
    std::vector<xcb_atom_t> states;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, netWmState, XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    // Any other format or type is read as no states and gets overwritten. At most 1024 atoms are
    // read, because the length is counted in 32-bit units.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The value length is in bytes. For example, three atoms give 12 bytes, and 12 / 4 gives 3
        // entries.
        states.assign(values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    // Adding leaves out a state that is already there. Removing erases every copy of it.
    for (xcb_atom_t state : changed) {
        const bool there = std::ranges::find(states, state) != states.end();
        if (add && !there) states.push_back(state);
        if (!add && there) std::erase(states, state);
    }
    // Replace mode writes the whole list. The states this call does not touch survive only because
    // they were read in above.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        quint32(states.size()), states.data());
}

// A managed window's states belong to the window manager: ask it.
void RequestStates(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root,
                   xcb_atom_t netWmState, const std::array<xcb_atom_t, 2> &changed, bool add) {
    // These values follow the EWMH _NET_WM_STATE message: action 0 removes, 1 adds, and source 1
    // marks a normal application.
    constexpr quint32 removeState = 0, addState = 1, sourceApplication = 1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = netWmState;
    event.data.data32[0] = add ? addState : removeState;
    event.data.data32[1] = changed[0];
    event.data.data32[2] = changed[1];
    event.data.data32[3] = sourceApplication;
    // The message goes to the root window with the substructure masks, which is where the window
    // manager listens for it.
    xcb_send_event(connection, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

void SetSkipTaskbarStates(QWidget *window, bool skip) {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window) return;
    xcb_connection_t *connection = x11->connection();
    if (!connection) return; // the offscreen platform answers for X11 without a display
    const auto xWindow = xcb_window_t(window->winId()); // creates the X window, unmapped, if need be
    const xcb_atom_t netWmState = Atom(connection, "_NET_WM_STATE");
    const std::array states{Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                            Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    if (IsMapped(connection, xWindow)) {
        // The geometry is asked for only to learn the window's root.
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xWindow), nullptr));
        if (geometry) RequestStates(connection, xWindow, geometry->root, netWmState, states, skip);
    } else {
        SetStatesInProperty(connection, xWindow, netWmState, states, skip);
    }
    // The requests are flushed so they are sent now rather than left in xcb's buffer.
    xcb_flush(connection);
}

bool TaskbarButtonCanBeHidden() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen") ||
           platform == QLatin1String("minimal");
}
