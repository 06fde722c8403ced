#include "app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {
// The groups a settings file of ours may hold.
const QStringList kOurGroups = {QStringLiteral("grid"), QStringLiteral("register"),
                                QStringLiteral("officer")};
} // namespace

QString SettingsFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("ruvo/ruvo.conf"));
}

void WarnSettingsIgnored(const QString &what) {
    std::fprintf(stderr, "ruvo：%s\n", qUtf8Printable(what));
}

std::unique_ptr<QSettings> OpenSettings() {
    const QString path = SettingsFilePath();
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    bool ours = settings->status() == QSettings::NoError;
    for (const QString &key : settings->allKeys())
        ours = ours && kOurGroups.contains(key.section(QLatin1Char('/'), 0, 0));
    if (!ours) {
        WarnSettingsIgnored(QStringLiteral("设置文件 %1 不是本程序的设置，已忽略，也不会改写。").arg(path));
        return nullptr;
    }
    return settings;
}
