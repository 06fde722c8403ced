#include "import_rows.h"

#include "sysutils/datetime.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

QString DataFile(const QString &name) {
    QDir().mkpath(QStringLiteral(RUVO_BENCH_DATA_DIR));
    return QDir(QStringLiteral(RUVO_BENCH_DATA_DIR)).filePath(name);
}

ImportRow RowToImport(int i) {
    const qint64 day = qint64(Date().Value) - i % 90;
    return {QByteArray("92") + QByteArray::number(i).rightJustified(16, '0'),
            QStringLiteral("新登记第%1号商贸有限公司").arg(i).toUtf8(),
            QStringLiteral("李%1").arg(QChar(0x4E00 + i % 500)).toUtf8(),
            QByteArray("139") + QByteArray::number(i).rightJustified(8, '0'),
            TDateTime(double(day)).ToDate().toString(QStringLiteral("yyyy/M/d")).toUtf8(),
            QStringLiteral("王%1").arg(QChar(0x4E00 + i % 300)).toUtf8(),
            day};
}

QString ImportFile() {
    const QString path = DataFile(QStringLiteral("import-%1.csv").arg(kImportRows));
    if (QFile::exists(path)) return path;
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the import file");
    file.write("企业税号,企业名称,法人姓名,联系电话,购买日期,管理人员\r\n");
    for (int i = 0; i < kImportRows; ++i) {
        const ImportRow r = RowToImport(i);
        file.write(r.taxNo + ',' + r.name + ',' + r.person + ',' + r.phone + ',' + r.date + ',' + r.officer +
                   "\r\n");
    }
    file.close();
    QFile::rename(file.fileName(), path);
    return path;
}
