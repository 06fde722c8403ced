#include "transfer/header_search.h"

#include "transfer/register_import.h"

#include <optional>

namespace {

// A row that names some of the register's columns but not the tax number's.
struct HeaderWithoutTaxNumber {
    int sheet;
    qint64 line;
};

QString Where(const ImportSource &source, int sheet, qint64 line) {
    if (source.SheetCount() > 1)
        return QStringLiteral("工作表“%1”第 %2 行").arg(source.SheetName(sheet)).arg(line);
    return QStringLiteral("第 %1 行").arg(line);
}

} // namespace

FoundHeader FindHeader(ImportSource &source, const QString &path) {
    std::optional<HeaderWithoutTaxNumber> lacking;
    bool anyRecord = false;
    for (int sheet = 0; sheet < source.SheetCount(); ++sheet) {
        std::unique_ptr<RecordSource> records = source.OpenSheet(sheet);
        CsvRecord record;
        while (records->Next(record) && record.line <= kHeaderRows) {
            anyRecord = true;
            ImportHeader header = ReadImportHeader(record.fields);
            if (header.At(ImportColumn::Qysh) >= 0) return {std::move(header), record.line, sheet, std::move(records)};
            if (header.anyKnown && !lacking) lacking = HeaderWithoutTaxNumber{sheet, record.line};
        }
        // A text file of bytes that are no text says so rather than that it has no header.
        if (!source.IsWorkbook())
            while (records->Next(record)) {
            }
    }
    if (!anyRecord && !source.IsWorkbook()) throw ImportFailure{QStringLiteral("文件 %1 是空的").arg(path)};
    if (lacking)
        throw ImportFailure{
            QStringLiteral("%1的标题行缺少“企业税号”列").arg(Where(source, lacking->sheet, lacking->line))};
    throw ImportFailure{
        QStringLiteral("没有找到标题行：前 %1 行里没有认得的列名（应有“企业税号”等）").arg(kHeaderRows)};
}
