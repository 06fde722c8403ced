#pragma once

#include <functional>

// Turns the session's requests to end the program (SIGTERM, SIGINT, SIGHUP) into a call
// made from the event loop, where it is safe to close windows. Installed once per process.
void WatchEndRequests(std::function<void()> onRequest);
