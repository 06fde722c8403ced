#include "transfer/register_import.h"

#include "db/bulk_statement.h"
#include "sysutils/gbk_width.h"
#include "transfer/csv_reader.h"
#include "transfer/import_dates.h"
#include "transfer/import_header.h"

#include <QFileInfo>
#include <QHash>
#include <fstream>

namespace {

// Text columns with their place in the width select; the date is not a text.
constexpr ImportColumn kTextColumns[] = {ImportColumn::Qysh, ImportColumn::Qymc, ImportColumn::Frxm,
                                         ImportColumn::Lxdh, ImportColumn::Glry};
constexpr char kWidths[] = "select qysh,qymc,frxm,lxdh,glry from dat";
// As the entry row's lookup: the first row whose tax number matches, letter case ignored.
constexpr char kLookup[] = "select rowid,gmrq from dat where qysh=:qysh collate nocase limit 1";
constexpr char kInsert[] = "insert into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) "
                           "values(:qysh,:qymc,:frxm,:lxdh,:gmrq,:gmts,:glry)";
// Where the register refuses a second row of a tax number (letter case ignored), a new
// number is written in one step, and a known one, refused by the index, is updated.
constexpr char kInsertNew[] = "insert or ignore into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) "
                              "values(:qysh,:qymc,:frxm,:lxdh,:gmrq,:gmts,:glry)";
// An empty value of the file binds as NULL and leaves the register's value.
constexpr char kUpdate[] = "update dat set qysh=:qysh,qymc=coalesce(:qymc,qymc),frxm=coalesce(:frxm,frxm),"
                           "lxdh=coalesce(:lxdh,lxdh),gmrq=:gmrq,gmts=:gmts,glry=coalesce(:glry,glry) "
                           "where rowid=:row";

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
          lookup_(database, QString::fromLatin1(kLookup)),
          insert_(database, QString::fromLatin1(keyed_ ? kInsertNew : kInsert)),
          update_(database, QString::fromLatin1(kUpdate)) {
        TBulkStatement widths(database, QString::fromLatin1(kWidths));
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
                text[c] = QString::fromStdString(record.fields[at]);
            // Texts keep their spaces (an export writes them back in quotes); only a cell of
            // spaces counts as empty, and the tax number is matched without them.
            if (c == int(ImportColumn::Qysh) || QStringView(text[c]).trimmed().isEmpty())
                text[c] = text[c].trimmed();
        }
        const QString &taxNo = text[int(ImportColumn::Qysh)];
        if (taxNo.isEmpty()) return Refuse(record.line, QStringLiteral("没有企业税号"), summary);
        const auto [seen, isNew] = TryRemember(taxNo.toUpper(), record.line);
        if (!isNew)
            return Refuse(record.line,
                          QStringLiteral("企业税号 %1 在第 %2 行已经出现过").arg(taxNo).arg(seen), summary);
        const ImportDate date = ReadImportDate(text[int(ImportColumn::Gmrq)]);
        if (date.reading == DateReading::Invalid)
            return Refuse(record.line,
                          QStringLiteral("购买日期“%1”不是日期").arg(text[int(ImportColumn::Gmrq)]), summary);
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
        const bool found = lookup_.Next();
        Variant row, stored;
        if (found) {
            row = lookup_.Value(0, TFieldType::ftInteger);
            stored = lookup_.Value(1, TFieldType::ftDate);
            lookup_.Reset();
        }
        // A purchase date never moves backwards.
        if (const auto *storedDay = std::get_if<TDateTime>(&stored))
            if (!day || qint64(storedDay->Value) > *day) day = qint64(storedDay->Value);
        TBulkStatement &statement = found ? update_ : insert_;
        BindColumns(statement, text, day);
        if (found) statement.Bind(7, row);
        statement.Run();
        ++(found ? summary.updated : summary.added);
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

void ImportRecords(TDatabase &database, CsvReader &reader, const ImportHeader &header, qint64 size,
                   const ImportOptions &options, ImportSummary &summary) {
    Importer importer(database, header, options);
    CsvRecord record;
    qint64 records = 0;
    while (reader.Next(record)) {
        if (options.progress && ++records % kProgressEvery == 0 &&
            !options.progress(reader.BytesRead(), size)) {
            summary.cancelled = true;
            return;
        }
        if (AllEmpty(record)) continue;
        importer.Take(record, summary);
    }
    if (options.progress) options.progress(size, size);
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
        CsvReader reader(in);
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
        ImportRecords(database, reader, header, size, options, summary);
        if (options.dryRun || summary.cancelled)
            transaction.Rollback();
        else
            transaction.Commit();
    } catch (const CsvError &error) {
        throw ImportFailure{
            QStringLiteral("文件不是文本：第 %1 行的内容无法读出，什么也没有导入").arg(error.line)};
    }
    if (summary.cancelled) summary.added = summary.updated = 0;
    return summary;
}

QString ImportSummaryText(const ImportSummary &summary) {
    if (summary.cancelled) return QStringLiteral("导入已取消，登记簿没有改动。");
    QStringList lines;
    lines << QStringLiteral("新增 %1 户，更新 %2 户，拒绝 %3 行。")
                 .arg(summary.added)
                 .arg(summary.updated)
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
