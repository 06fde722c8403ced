/*
 * Writes, reads and removes the desktop's start-at-login entry. AutostartEntryFor builds the whole
 * entry text, AutostartEnabled compares the file byte for byte with it, and SetAutostart removes
 * the file or replaces it through QSaveFile after checking that the path can be written into an
 * entry at all.
 */
#include "desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped,
// then a string value's own escapes (backslash, newline, tab, carriage return).
QString ExecArgument(const QString &argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    // A doubled percent sign keeps the path from being read as a field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A desktop entry's value holds no other control character, escaped or not.
bool WritableInEntry(const QString &program) {
    return std::ranges::none_of(program, [](QChar c) {
        // Newline, tab and carriage return pass, since ExecArgument escapes them.
        return c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
               c != QLatin1Char('\r');
    });
}

} // namespace

QString AutostartEntryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/ruvo.desktop"));
}

QByteArray AutostartEntryFor(const QString &program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=ruvo\n"
                          "Comment=登录时启动，收在通知区域\n"
                          "Exec=%1 1\n"
                          "Terminal=false\n")
        .arg(ExecArgument(program))
        .toUtf8();
}

bool AutostartEnabled(const QString &program) {
    QFile entry(AutostartEntryPath());
    // Any other content, such as an entry for another path, counts as disabled.
    return entry.open(QIODevice::ReadOnly) && entry.readAll() == AutostartEntryFor(program);
}

QString SetAutostart(bool enabled, const QString &program) {
    const QString path = AutostartEntryPath();
    if (!enabled) {
        QFile entry(path);
        // An entry already absent counts as success.
        return !entry.exists() || entry.remove() ? QString() : entry.errorString();
    }
    if (!WritableInEntry(program)) return QStringLiteral("程序的路径含有控制字符，登录启动项无法写入");
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(path).path());
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly)) return entry.errorString();
    entry.write(AutostartEntryFor(program));
    return entry.commit() ? QString() : entry.errorString();
}
