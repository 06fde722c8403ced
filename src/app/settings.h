#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The program's own settings: $XDG_CONFIG_HOME/ruvo/ruvo.conf (default ~/.config), INI.
QString SettingsFilePath();

// The settings file for reading only, groups we do not know included (they change nothing we
// read); null when there is none. Throws EDatabaseError, in words the officer can act on, when
// it exists but cannot be read: which register to open is then unknown.
std::unique_ptr<QSettings> ReadSettings();

// The settings file to write, or null when it exists but cannot be read as ours: it is then left
// alone, and standard error says why once.
std::unique_ptr<QSettings> OpenSettings();

// Says on standard error that the settings file, or a part of it, is ignored.
void WarnSettingsIgnored(const QString &what);
