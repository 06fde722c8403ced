/*
 * Writes the register to a .csv or .xlsx file by way of a temporary file in the target's own
 * directory, which is renamed over the target only once the writer has finished. The suffix alone
 * picks the writer, which reads its rows from ExportRows. A cancel or a throw leaves the temporary
 * file to QTemporaryFile's auto-removal. Progress hears the final count only after the rename has
 * succeeded.
 */
#include "transfer/register_export.h"

#include "transfer/export_writers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace {

bool HasSuffix(const QString &path, const char *suffix) {
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

bool IsExportFileName(const QString &path) {
    return HasSuffix(path, "csv") || HasSuffix(path, "xlsx");
}

qint64 ExportRegister(TDatabase &database, const QString &path,
                      const std::function<bool(qint64, qint64)> &progress) {
    if (!IsExportFileName(path)) throw ExportFailure{QStringLiteral("只能导出为 .csv 或 .xlsx 文件")};
    const QFileInfo target(path);
    // Written beside its place and renamed into it: the rename is all or nothing.
    QTemporaryFile beside(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // Opening creates the file on disk under a unique name.
    if (!beside.open())
        throw ExportFailure{
            QStringLiteral("无法在 %1 写文件：%2").arg(target.absolutePath(), beside.errorString())};
    // Closed so the writer can open the file again by its name.
    beside.close();
    ExportRows rows(database);
    const qint64 written = HasSuffix(path, "csv") ? WriteCsvExport(beside.fileName(), rows, progress)
                                                  : WriteXlsxExport(beside.fileName(), rows, progress);
    if (written < 0) return -1;
    // A temporary file is the owner's alone; an export is an ordinary file.
    beside.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
    // encodeName gives the paths in the file system's own encoding for the C rename.
    if (std::rename(QFile::encodeName(beside.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw ExportFailure{QStringLiteral("无法写入 %1").arg(target.absoluteFilePath())};
    // The file now lives under the target's name, so the object must not try to remove it.
    beside.setAutoRemove(false);
    if (progress) progress(written, written);
    return written;
}
