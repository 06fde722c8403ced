#pragma once

// Whether a D-Bus tray (a StatusNotifierItem host, registered with the session's
// StatusNotifierWatcher) runs on the session bus.
bool StatusNotifierHostPresent();
