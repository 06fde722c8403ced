#pragma once

#include <QString>

// The desktop's start-at-login entry for a program: $XDG_CONFIG_HOME/autostart/ruvo.desktop
// (default ~/.config/autostart).
QString AutostartEntryPath();

// The entry that starts `program` (an absolute path) with the argument "1".
QByteArray AutostartEntryFor(const QString &program);

// Whether the entry exists and starts `program`.
bool AutostartEnabled(const QString &program);

// Writes the entry (whole or not at all: written beside, then renamed into place) or
// removes it. An empty result is success; otherwise what went wrong.
QString SetAutostart(bool enabled, const QString &program);
