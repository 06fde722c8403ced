/*
 * Writes the CSV files that the import benchmarks read into the benchmark data folder. Each file
 * is written under a ".part" name, renamed when complete, and reused by name afterwards.
 * ImportFile holds new enterprises built by RowToImport. KnownRowsFile holds tax numbers of a
 * generated register, each with a new phone and officer.
 */
#include "import_rows.h"

#include "generated_register.h"

#include "sysutils/datetime.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

QString DataFile(const QString &name) {
    QDir().mkpath(QStringLiteral(RUVO_BENCH_DATA_DIR));
    return QDir(QStringLiteral(RUVO_BENCH_DATA_DIR)).filePath(name);
}

ImportRow RowToImport(int i) {
    // The days cycle back 0 to 89 days from today.
    const qint64 day = qint64(Date().Value) - i % 90;
    // 18 characters with a letter last: a code whose digits a spreadsheet could not have rounded.
    return {QByteArray("92") + QByteArray::number(i).rightJustified(15, '0') + "A",
            QStringLiteral("新登记第%1号商贸有限公司").arg(i).toUtf8(),
            QStringLiteral("李%1").arg(QChar(0x4E00 + i % 500)).toUtf8(),
            QByteArray("139") + QByteArray::number(i).rightJustified(8, '0'),
            TDateTime(double(day)).ToDate().toString(QStringLiteral("yyyy/M/d")).toUtf8(),
            QStringLiteral("王%1").arg(QChar(0x4E00 + i % 300)).toUtf8(),
            day};
}

namespace {

// A data file written whole under another name first, so that a run cut short leaves none.
template <typename WriteLines> QString MadeOnce(const QString &name, const QByteArray &header, WriteLines lines) {
    const QString path = DataFile(name);
    // An existing file is returned without checking its contents. The name carries the row count,
    // so a different count gets a different file.
    if (QFile::exists(path)) return path;
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the import file");
    file.write(header + "\r\n");
    lines(file);
    file.close();
    // The rename comes only after close, so the final name never shows a partly written file.
    QFile::rename(file.fileName(), path);
    return path;
}

} // namespace

QString ImportFile() {
    return MadeOnce(QStringLiteral("import-%1-v2.csv").arg(kImportRows),
                    "企业税号,企业名称,法人姓名,联系电话,购买日期,管理人员", [](QFile &file) {
                        for (int i = 0; i < kImportRows; ++i) {
                            const ImportRow r = RowToImport(i);
                            file.write(r.taxNo + ',' + r.name + ',' + r.person + ',' + r.phone + ',' + r.date +
                                       ',' + r.officer + "\r\n");
                        }
                    });
}

QString KnownRowsFile(int registerRows) {
    return MadeOnce(QStringLiteral("known-%1-of-%2.csv").arg(kImportRows).arg(registerRows),
                    "企业税号,联系电话,管理人员", [registerRows](QFile &file) {
                        // With 1,000,000 register rows the step is 10 (indices 0, 10, … 999,990).
                        // A register with fewer rows than kImportRows gets step 1, and the indices
                        // repeat modulo its size.
                        const int step = std::max(1, registerRows / kImportRows);
                        for (int i = 0; i < kImportRows; ++i)
                            file.write(GeneratedTaxNo(i * step % registerRows).toUtf8() + ",0531" +
                                       QByteArray::number(i).rightJustified(8, '0') + ',' +
                                       QStringLiteral("赵%1").arg(QChar(0x4E00 + i % 300)).toUtf8() + "\r\n");
                    });
}
