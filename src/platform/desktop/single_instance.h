#pragma once

#include <QString>
#include <functional>

// One running instance per user and session. Claiming asks every running
// instance of `key` to close, then stands as the running one: when a later
// start asks, `closeRequested` runs from this process's event loop.
//
// The channel is a local socket in the abstract namespace, named with the uid
// and the session's runtime directory; the kernel frees it when a process
// dies, so a crash leaves nothing behind. A lock file in the runtime
// directory serialises starts that happen at the same moment.
void ClaimSingleInstance(const QString &key, std::function<void()> closeRequested);

// The socket name `key` gets for this user and session.
QString SingleInstanceServerName(const QString &key);
