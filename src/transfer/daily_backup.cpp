#include "transfer/daily_backup.h"

#include "db/database.h"
#include "db/online_backup.h"
#include "sysutils/exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <stdexcept>

namespace {

void RemoveOldBackups(QDir &folder, int keep) {
    static const QRegularExpression name(QStringLiteral("^dat-\\d{4}-\\d{2}-\\d{2}\\.sqlite$"));
    QStringList backups =
        folder.entryList({QStringLiteral("dat-*.sqlite")}, QDir::Files, QDir::Name | QDir::Reversed)
            .filter(name);
    for (qsizetype i = keep; i < backups.size(); ++i)
        folder.remove(backups[i]);
}

} // namespace

QString BackUpRegisterDaily(const QString &registerPath, const QDate &today, int keep) {
    const QFileInfo source(registerPath);
    QDir folder(source.absolutePath());
    if (!folder.mkpath(QString::fromLatin1(kBackupFolder)) || !folder.cd(QString::fromLatin1(kBackupFolder)))
        throw std::runtime_error("cannot make the backups folder");
    const QString name = QStringLiteral("dat-%1.sqlite").arg(today.toString(Qt::ISODate));
    if (folder.exists(name)) return {};
    // Made under another name and renamed, so that a copy cut short never counts as today's.
    const QString partial = folder.filePath(name + QStringLiteral(".part"));
    QFile::remove(partial);
    BackUpDatabaseFile(source.absoluteFilePath(), partial);
    if (!QFile::rename(partial, folder.filePath(name))) {
        QFile::remove(partial);
        throw std::runtime_error("cannot name the backup");
    }
    RemoveOldBackups(folder, keep);
    return folder.filePath(name);
}

void BackUpRegisterAtStart(TDatabase *database) {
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
