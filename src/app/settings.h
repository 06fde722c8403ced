#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The program's own settings: $XDG_CONFIG_HOME/ruvo/ruvo.conf (default ~/.config), INI.
QString SettingsFilePath();

// The settings file, or null when it exists but cannot be read as ours: it is then left
// alone, and standard error says why once.
std::unique_ptr<QSettings> OpenSettings();

// Says on standard error that the settings file, or a part of it, is ignored.
void WarnSettingsIgnored(const QString &what);
