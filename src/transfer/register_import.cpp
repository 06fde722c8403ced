#include "transfer/register_import.h"

#include "db/bulk_statement.h"
#include "sysutils/gbk_width.h"
#include "transfer/csv_reader.h"
#include "transfer/formula_guard.h"
#include "transfer/import_dates.h"
#include "transfer/import_header.h"
#include "transfer/tax_number.h"
#include "transfer/workbook_cells.h"
#include "transfer/workbook_reader.h"

#include <QFileInfo>
#include <QHash>
#include <fstream>

namespace {

// Text columns with their place in the width select; the date is not a text.
constexpr ImportColumn kTextColumns[] = {ImportColumn::Qysh, ImportColumn::Qymc, ImportColumn::Frxm,
                                         ImportColumn::Lxdh, ImportColumn::Glry};
constexpr char kWidths[] = "select qysh,qymc,frxm,lxdh,glry from dat";
// As the entry row's lookup: the first row whose tax number matches, letter case ignored.
// As the entry row's lookup: the first row whose tax number matches, letter case ignored, with
// what it holds, so that a row the file would not change is left unwritten.
constexpr char kLookup[] = "select rowid,qymc,frxm,lxdh,gmrq,gmts,glry from dat where qysh=:qysh collate nocase limit 1";
constexpr char kInsert[] = "insert into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) "
                           "values(:qysh,:qymc,:frxm,:lxdh,:gmrq,:gmts,:glry)";
// Where the register refuses a second row of a tax number (letter case ignored), a new
// number is written in one step, and a known one, refused by the index, is updated.
constexpr char kInsertNew[] = "insert or ignore into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) "
                              "values(:qysh,:qymc,:frxm,:lxdh,:gmrq,:gmts,:glry)";
// An empty value of the file binds as NULL and leaves the register's value. The stored tax
// number keeps its spelling. The purchase date is compared with the row as the statement finds
// it, so that a later date another program saved meanwhile is never moved back.
constexpr char kUpdate[] =
    "update dat set qymc=coalesce(:qymc,qymc),frxm=coalesce(:frxm,frxm),lxdh=coalesce(:lxdh,lxdh),"
    "gmrq=case when gmrq is null or gmrq<:gmrq then :gmrq1 else gmrq end,"
    "gmts=(case when gmrq is null or gmrq<:gmrq2 then :gmrq3 else gmrq end-:today)*-1,"
    "glry=coalesce(:glry,glry) where rowid=:row";

constexpr qint64 kProgressEvery = 1000;

Variant TextOrNull(const QString &text) {
    return text.isEmpty() ? Variant() : Variant(text);
}

Variant DayOrNull(std::optional<qint64> day) {
    return day ? Variant(TDateTime(double(*day))) : Variant();
}

bool IsBlank(const std::string &field) {
    // Most cells hold some plain character; only the rest need reading as text.
    for (char c : field)
        if (c != ' ' && c != '\t' && (c & 0x80) == 0) return false;
    return QString::fromStdString(field).trimmed().isEmpty();
}

bool AllEmpty(const CsvRecord &record) {
    for (const std::string &field : record.fields)
        if (!IsBlank(field)) return false;
    return true;
}

class Importer {
  public:
    Importer(TDatabase &database, const ImportHeader &header, const ImportOptions &options)
        : header_(header), options_(options), keyed_(database.HasCaseBlindUniqueKey(QStringLiteral("dat"), QStringLiteral("qysh"))),
          lookup_(database, QString::fromLatin1(kLookup), TStatementKind::Read),
          insert_(database, QString::fromLatin1(keyed_ ? kInsertNew : kInsert)),
          update_(database, QString::fromLatin1(kUpdate)) {
        TBulkStatement widths(database, QString::fromLatin1(kWidths), TStatementKind::Read);
        for (int i = 0; i < int(std::size(kTextColumns)); ++i)
            width_[int(kTextColumns[i])] = widths.ColumnSize(i);
    }

    void Take(const CsvRecord &record, ImportSummary &summary) {
        if (record.tooLong)
            return Refuse(record.line, QStringLiteral("这一行太长，不像登记簿的一行"), summary);
        QString text[int(ImportColumn::Count)];
        for (int c = 0; c < int(ImportColumn::Count); ++c) {
            const int at = header_.position[c];
            if (at >= 0 && at < int(record.fields.size()))
                text[c] = UnguardedCell(QString::fromStdString(record.fields[at]));
            // Texts keep their spaces (an export writes them back in quotes); only a cell of
            // spaces counts as empty, and the tax number is matched without them.
            if (c == int(ImportColumn::Qysh))
                text[c] = NormalTaxNumber(text[c]);
            else if (QStringView(text[c]).trimmed().isEmpty())
                text[c].clear();
        }
        const QString &taxNo = text[int(ImportColumn::Qysh)];
        if (taxNo.isEmpty()) return Refuse(record.line, QStringLiteral("没有企业税号"), summary);
        if (IsSpreadsheetNumber(taxNo))
            return Refuse(record.line,
                          QStringLiteral("企业税号“%1”是电子表格当作数字改写过的，数字已经不全；"
                                         "请把这一列设为文本，重新填写税号")
                              .arg(taxNo),
                          summary);
        const auto [seen, isNew] = TryRemember(taxNo.toUpper(), record.line);
        if (!isNew)
            return Refuse(record.line,
                          QStringLiteral("企业税号 %1 在第 %2 行已经出现过").arg(taxNo).arg(seen), summary);
        const ImportDate date = ReadImportDate(text[int(ImportColumn::Gmrq)]);
        if (date.reading == DateReading::Invalid)
            return Refuse(record.line,
                          QStringLiteral("购买日期“%1”不是日期").arg(text[int(ImportColumn::Gmrq)]), summary);
        // Its day count would be negative, and the enterprise never warned of.
        if (date.reading == DateReading::Date && date.day > options_.today)
            return Refuse(record.line,
                          QStringLiteral("购买日期“%1”晚于今天").arg(text[int(ImportColumn::Gmrq)]), summary);
        for (ImportColumn column : kTextColumns) {
            const QString &value = text[int(column)];
            const int width = width_[int(column)];
            // Measured as the register measures texts; a text is refused rather than cut.
            if (width > 0 && GbkWidth(value) > width)
                return Refuse(record.line,
                              QStringLiteral("%1太长：最多 %2 字节（汉字算 2 字节）")
                                  .arg(ColumnTitle(column))
                                  .arg(width),
                              summary);
        }
        // Old registers hold such numbers: told of, and taken.
        if (HasWrongCheckCharacter(taxNo)) {
            ++summary.warned;
            if (options_.warned)
                options_.warned({record.line, QStringLiteral("企业税号 %1 校验位不符，仍照导入").arg(taxNo)});
        }
        std::optional<qint64> day;
        if (date.reading == DateReading::Date) day = date.day;
        Write(text, day, summary);
    }

  private:
    std::pair<qint64, bool> TryRemember(const QString &key, qint64 line) {
        const auto it = seen_.constFind(key);
        if (it != seen_.constEnd()) return {it.value(), false};
        seen_.insert(key, line);
        return {line, true};
    }

    void Refuse(qint64 line, const QString &reason, ImportSummary &summary) {
        ++summary.refused;
        if (options_.refused) options_.refused({line, reason});
    }

    void Write(const QString (&text)[int(ImportColumn::Count)], std::optional<qint64> day,
               ImportSummary &summary) {
        if (keyed_) {
            BindColumns(insert_, text, day);
            insert_.Run();
            if (insert_.RowsWritten() > 0) {
                ++summary.added;
                return;
            }
        }
        lookup_.Bind(0, text[int(ImportColumn::Qysh)]);
        if (!lookup_.Next()) {
            BindColumns(insert_, text, day);
            insert_.Run();
            ++summary.added;
            return;
        }
        const Variant row = lookup_.Value(0, TFieldType::ftInteger);
        const bool same = Unchanged(text, day);
        lookup_.Reset();
        if (same) {
            ++summary.unchanged;
            return;
        }
        update_.Bind(0, TextOrNull(text[int(ImportColumn::Qymc)]));
        update_.Bind(1, TextOrNull(text[int(ImportColumn::Frxm)]));
        update_.Bind(2, TextOrNull(text[int(ImportColumn::Lxdh)]));
        for (int i = 3; i <= 6; ++i)
            update_.Bind(i, DayOrNull(day));
        update_.Bind(7, Variant(TDateTime(double(options_.today))));
        update_.Bind(8, TextOrNull(text[int(ImportColumn::Glry)]));
        update_.Bind(9, row);
        update_.Run();
        ++summary.updated;
    }

    // Whether the row the lookup stands on holds already what the file would make of it: each
    // non-empty text, the later of the two dates and the day count from it.
    bool Unchanged(const QString (&text)[int(ImportColumn::Count)], std::optional<qint64> day) const {
        constexpr std::pair<ImportColumn, int> kStoredTexts[] = {
            {ImportColumn::Qymc, 1}, {ImportColumn::Frxm, 2}, {ImportColumn::Lxdh, 3}, {ImportColumn::Glry, 6}};
        for (const auto &[column, at] : kStoredTexts) {
            const QString &value = text[int(column)];
            if (value.isEmpty()) continue;
            const Variant stored = lookup_.Value(at, TFieldType::ftString);
            const QString *storedText = std::get_if<QString>(&stored);
            if (!storedText || *storedText != value) return false;
        }
        const Variant storedDate = lookup_.Value(4, TFieldType::ftDate);
        std::optional<qint64> storedDay;
        if (const auto *date = std::get_if<TDateTime>(&storedDate)) storedDay = qint64(date->Value);
        if (day && (!storedDay || *storedDay < *day)) return false;
        const Variant storedCount = lookup_.Value(5, TFieldType::ftInteger);
        const std::optional<qint64> count = storedDay ? std::optional(options_.today - *storedDay) : std::nullopt;
        const auto *storedCountValue = std::get_if<qint64>(&storedCount);
        return count ? storedCountValue && *storedCountValue == *count : !storedCountValue;
    }

    // The seven columns of an insert or an update, the day count reckoned from the date.
    void BindColumns(TBulkStatement &statement, const QString (&text)[int(ImportColumn::Count)],
                     std::optional<qint64> day) {
        statement.Bind(0, text[int(ImportColumn::Qysh)]);
        statement.Bind(1, TextOrNull(text[int(ImportColumn::Qymc)]));
        statement.Bind(2, TextOrNull(text[int(ImportColumn::Frxm)]));
        statement.Bind(3, TextOrNull(text[int(ImportColumn::Lxdh)]));
        statement.Bind(4, DayOrNull(day));
        statement.Bind(5, day ? Variant(options_.today - *day) : Variant());
        statement.Bind(6, TextOrNull(text[int(ImportColumn::Glry)]));
    }

    const ImportHeader &header_;
    const ImportOptions &options_;
    bool keyed_; // the register refuses a second row of a tax number, letter case ignored
    TBulkStatement lookup_, insert_, update_;
    int width_[int(ImportColumn::Count)] = {};
    QHash<QString, qint64> seen_; // tax numbers of the file, upper case, with their first line
};

void ImportRecords(TDatabase &database, RecordSource &reader, const ImportHeader &header,
                   const ImportOptions &options, ImportSummary &summary) {
    Importer importer(database, header, options);
    CsvRecord record;
    qint64 records = 0;
    while (reader.Next(record)) {
        if (options.progress && ++records % kProgressEvery == 0 &&
            !options.progress(reader.WorkDone(), reader.TotalWork())) {
            summary.cancelled = true;
            return;
        }
        if (AllEmpty(record)) continue;
        importer.Take(record, summary);
    }
    if (options.progress) options.progress(reader.TotalWork(), reader.TotalWork());
}

enum class FileKind { Text, Xlsx, Xls };

// Told by its first bytes rather than its name: a workbook renamed is still one.
FileKind KindOf(std::istream &in) {
    char magic[8] = {};
    in.read(magic, sizeof magic);
    const std::string start(magic, std::size_t(in.gcount()));
    in.clear();
    in.seekg(0);
    if (start.rfind("PK\x03\x04", 0) == 0) return FileKind::Xlsx;
    if (start == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return FileKind::Xls;
    return FileKind::Text;
}

} // namespace

ImportSummary ImportRegister(TDatabase &database, const QString &path, const ImportOptions &options) {
    std::ifstream in(QFileInfo(path).absoluteFilePath().toStdString(), std::ios::binary);
    if (!in) throw ImportFailure{QStringLiteral("无法打开文件 %1").arg(path)};
    const qint64 size = QFileInfo(path).size();
    if (size == 0) throw ImportFailure{QStringLiteral("文件 %1 是空的").arg(path)};
    ImportSummary summary;
    summary.dryRun = options.dryRun;
    try {
        const FileKind kind = KindOf(in);
        std::unique_ptr<RecordSource> source = kind == FileKind::Xlsx ? OpenXlsx(path)
                                               : kind == FileKind::Xls ? OpenXls(path)
                                                                       : std::unique_ptr<RecordSource>(std::make_unique<CsvReader>(in, size));
        RecordSource &reader = *source;
        CsvRecord titles;
        if (!reader.Next(titles)) throw ImportFailure{QStringLiteral("文件 %1 是空的").arg(path)};
        const ImportHeader header = ReadImportHeader(titles.fields);
        if (!header.anyKnown) {
            // A file of no text says so rather than that its first line is no header.
            for (CsvRecord rest; reader.Next(rest);) {
            }
            throw ImportFailure{QStringLiteral("第一行不是标题行：没有认得的列名（应有“企业税号”等）")};
        }
        if (header.At(ImportColumn::Qysh) < 0) throw ImportFailure{QStringLiteral("标题行缺少“企业税号”列")};
        summary.unknownColumns = header.unknown;
        TTransaction transaction(database);
        ImportRecords(database, reader, header, options, summary);
        if (options.dryRun || summary.cancelled)
            transaction.Rollback();
        else
            transaction.Commit();
    } catch (const WorkbookError &error) {
        throw ImportFailure{error.message + QStringLiteral("，什么也没有导入")};
    } catch (const CsvError &error) {
        if (error.kind == CsvError::Kind::UnclosedQuote)
            throw ImportFailure{QStringLiteral("第 %1 行：引号没有闭合，什么也没有导入").arg(error.line)};
        throw ImportFailure{
            QStringLiteral("文件不是文本：第 %1 行的内容无法读出，什么也没有导入").arg(error.line)};
    }
    if (summary.cancelled) summary.added = summary.updated = summary.unchanged = 0;
    return summary;
}

QString ImportSummaryText(const ImportSummary &summary) {
    if (summary.cancelled) return QStringLiteral("导入已取消，登记簿没有改动。");
    QStringList lines;
    lines << QStringLiteral("新增 %1 户，更新 %2 户，未变 %3 户，拒绝 %4 行。")
                 .arg(summary.added)
                 .arg(summary.updated)
                 .arg(summary.unchanged)
                 .arg(summary.refused);
    if (!summary.unknownColumns.isEmpty())
        lines
            << QStringLiteral("未识别的列已忽略：%1").arg(summary.unknownColumns.join(QStringLiteral("、")));
    if (summary.dryRun) lines << QStringLiteral("这是试导入，登记簿没有改动。");
    return lines.join(QLatin1Char('\n'));
}

QString RefusedLineText(const RefusedLine &refused) {
    return QStringLiteral("第 %1 行：%2").arg(refused.line).arg(refused.reason);
}
