#pragma once

#include <QString>
#include <functional>

// One running instance per user and session, and it is the newest start.
//
// Each start takes the next number of the session's start order (a counter in the runtime
// directory, taken under a lock file) and claims the channel: a local socket in the
// abstract namespace, named with the uid and the session's runtime directory, which the
// kernel frees when a process dies. The claim goes on from the event loop and never
// blocks the start: an instance that holds the channel is asked to close; one that does
// not free it within a second is stuck and is ended with SIGTERM (and SIGCONT, should it
// be stopped), then, still alive after five, SIGKILL; one that answered takes the time it
// needs to end. Only an older instance is ever asked or ended, and only one of this user
// running this program. A start that finds a newer one ends itself.
//
// `closeRequested` runs when a newer start asks this instance to end or is found to exist:
// from this process's event loop (a modal box's included), or at once, before this
// returns, when a newer start already exists. `listening`,
// when given, runs once this instance holds the channel. Returns this start's number.
quint64 ClaimSingleInstance(const QString &key, std::function<void()> closeRequested,
                            std::function<void()> listening = {});

// The socket name `key` gets for this user in the session whose runtime directory is given,
// or this session's when none is.
QString SingleInstanceServerName(const QString &key, const QString &runtimeDirectory = {});
