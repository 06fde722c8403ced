#include "transfer/daily_backup.h"

#include "db/database.h"
#include "db/sqlite/online_backup.h"
#include "sysutils/exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The copies hold names and telephone numbers: for the user alone, whatever the umask, also
// where an older program made them readable to all.
void KeepPrivate(const QString &path, mode_t mode) {
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        throw std::runtime_error(std::string("cannot make the backup private: ") + std::strerror(errno));
}

// The day a copy's name stands for; an invalid date for any other name (dat-2020-01-32.sqlite).
QDate DayOfCopy(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^dat-(\\d{4}-\\d{2}-\\d{2})\\.sqlite$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
}

// Keeps the copy just made and the newest others up to `keep` in all. The copy just made may
// be older than others when the clock was set back; it is kept all the same.
void RemoveOldBackups(QDir &folder, const QString &made, int keep) {
    std::vector<std::pair<QDate, QString>> copies;
    for (const QString &name : folder.entryList({QStringLiteral("dat-*.sqlite")}, QDir::Files)) {
        const QDate day = DayOfCopy(name);
        if (day.isValid() && name != made) copies.emplace_back(day, name);
    }
    std::sort(copies.begin(), copies.end(), std::greater<>());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (int(i) < keep - 1)
            KeepPrivate(folder.filePath(copies[i].second), 0600);
        else
            folder.remove(copies[i].second);
    }
}

} // namespace

QString BackUpRegisterDaily(const QString &registerPath, const QDate &today, int keep) {
    const QFileInfo source(registerPath);
    QDir folder(source.absolutePath());
    if (!folder.mkpath(QString::fromLatin1(kBackupFolder)) || !folder.cd(QString::fromLatin1(kBackupFolder)))
        throw std::runtime_error("cannot make the backups folder");
    KeepPrivate(folder.absolutePath(), 0700);
    const QString name = QStringLiteral("dat-%1.sqlite").arg(today.toString(Qt::ISODate));
    if (folder.exists(name)) return {};
    // Made under another name and renamed, so that a copy cut short never counts as today's.
    const QString partial = folder.filePath(name + QStringLiteral(".part"));
    QFile::remove(partial);
    BackUpDatabaseFile(source.absoluteFilePath(), partial);
    try {
        KeepPrivate(partial, 0600);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (!QFile::rename(partial, folder.filePath(name))) {
        QFile::remove(partial);
        throw std::runtime_error("cannot name the backup");
    }
    RemoveOldBackups(folder, name, keep);
    return folder.filePath(name);
}

void BackUpRegisterToday(TDatabase *database) {
    // A server keeps its own backups, which are the office's business.
    if (!database || database->Kind() == TDatabase::TKind::Server) return;
    QString reason;
    try {
        database->Connect(); // a foreign file is refused here and never copied
        BackUpRegisterDaily(database->Path(), QDate::currentDate());
        return;
    } catch (const Exception &error) {
        reason = error.Message();
    } catch (const std::exception &error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    std::fputs(QStringLiteral("ruvo: 登记簿今天的备份没有做成：%1\n").arg(reason).toUtf8().constData(),
               stderr);
}
