/*
 * Finds the program's INI settings file under the user's config location and opens it in two ways.
 * ReadSettings serves choosing a register: a missing file gives null, and one that is not a file,
 * not readable or badly formatted throws EDatabaseError naming the path and the reason.
 * OpenSettings serves writing: it gives null, with a warning on standard error, for a file that
 * fails to load or holds keys outside the three known groups.
 */
#include "app/settings.h"

#include "sysutils/exceptions.h"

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

std::unique_ptr<QSettings> ReadSettings() {
    const QString path = SettingsFilePath();
    const QFileInfo file(path);
    // A missing file is no error: the caller then falls back to the register file.
    if (!file.exists()) return nullptr;
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    QString reason;
    if (!file.isFile())
        reason = QStringLiteral("它不是一个文件");
    else if (!file.isReadable() || settings->status() == QSettings::AccessError)
        reason = QStringLiteral("没有读取的权限");
    else if (settings->status() == QSettings::FormatError)
        reason = QStringLiteral("格式无法读懂");
    if (!reason.isEmpty())
        throw EDatabaseError(QStringLiteral("设置文件 %1 无法读取（%2），无法知道该打开哪个登记簿。"
                                            "请修好或移走这个文件后再启动。")
                                 .arg(path, reason));
    return settings;
}

std::unique_ptr<QSettings> OpenSettings() {
    const QString path = SettingsFilePath();
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // A file that does not exist yet loads without error and has no keys, so it counts as ours.
    bool ours = settings->status() == QSettings::NoError;
    for (const QString &key : settings->allKeys())
        ours = ours && kOurGroups.contains(key.section(QLatin1Char('/'), 0, 0));
    if (!ours) {
        WarnSettingsIgnored(QStringLiteral("设置文件 %1 不是本程序的设置，已忽略，也不会改写。").arg(path));
        return nullptr;
    }
    return settings;
}
