/*
 * Merges an import file into the register. It opens the file, finds its header, and then passes
 * each record through RowRules and, if accepted, to RegisterWrite. All of this runs inside one
 * transaction, with ChangeContext and BulkHistory wrapped around the writes. A dry run or a cancel
 * rolls the transaction back. Workbook errors, CSV errors and running out of memory become
 * ImportFailure messages, each saying that nothing was imported. The last two functions turn the
 * summary and a refused line into the text the officer reads.
 */
#include "transfer/register_import.h"

#include "db/bulk_statement.h"
#include "history/bulk_history.h"
#include "history/change_context.h"
#include "transfer/csv_reader.h"
#include "transfer/header_search.h"
#include "transfer/register_write.h"
#include "transfer/row_rules.h"
#include "transfer/workbook_cells.h"

namespace {

constexpr qint64 kProgressEvery = 1000;

void Tell(const std::function<void(const RefusedLine &)> &listener, qint64 line, const QString &reason) {
    if (listener) listener({line, reason});
}

// The order per record is: skip blank records, ask the rules, report any warnings, then write. A
// refused line is never written, and its warnings are never reported.
void ImportRecords(TDatabase &database, FoundHeader &found, const ImportOptions &options, ImportSummary &summary) {
    RegisterWrite register_(database, options.today);
    RowRules rules(found.header, register_, options.today);
    RecordSource &records = *found.records;
    CsvRecord record;
    ImportRow row;
    QStringList warnings;
    qint64 read = 0;
    while (records.Next(record)) {
        // Records are counted only when a progress listener exists, and that includes blank
        // records. The listener is asked at records 1000, 2000, and so on.
        if (options.progress && ++read % kProgressEvery == 0 &&
            !options.progress(records.WorkDone(), records.TotalWork())) {
            // Returning here skips Finish, so rows still held in a batch are never written, and
            // the caller rolls back.
            summary.cancelled = true;
            return;
        }
        if (rules.IsBlank(record)) continue;
        // Check only appends to the list, so each record's warnings must start from empty.
        warnings.clear();
        if (const std::optional<QString> refusal = rules.Check(record, row, warnings)) {
            ++summary.refused;
            Tell(options.refused, record.line, *refusal);
            continue;
        }
        for (const QString &warning : warnings) {
            ++summary.warned;
            Tell(options.warned, record.line, warning);
        }
        register_.Write(row);
    }
    // The last batch is written before the counts are read, so they include it.
    register_.Finish();
    const RegisterWrite::Counts &written = register_.Written();
    summary.added = written.added;
    summary.updated = written.updated;
    summary.unchanged = written.unchanged;
    // A final report of total over total, so that progress ends at full.
    if (options.progress) options.progress(records.TotalWork(), records.TotalWork());
}

} // namespace

ImportSummary ImportRegister(TDatabase &database, const QString &path, const ImportOptions &options) {
    ImportSummary summary;
    summary.dryRun = options.dryRun;
    try {
        const std::unique_ptr<ImportSource> source = OpenImportSource(path);
        FoundHeader found = FindHeader(*source, path);
        summary.unknownColumns = found.header.unknown;
        summary.headerLine = found.line;
        // A sheet is named only when the workbook has more than one.
        if (source->SheetCount() > 1) summary.sheet = source->SheetName(found.sheet);
        ChangeContext change(database, ChangeVia::Import);
        TTransaction transaction(database);
        BulkHistory bulk(database);
        ImportRecords(database, found, options, summary);
        bulk.End();
        // The rollback also undoes any rows that were written before a cancel.
        if (options.dryRun || summary.cancelled)
            transaction.Rollback();
        else
            transaction.Commit();
    } catch (const WorkbookError &error) {
        throw ImportFailure{error.message + QStringLiteral("，什么也没有导入")};
    } catch (const CsvError &error) {
        // An unclosed quote gets its own message; any other kind of CsvError is reported as the
        // file not being text.
        if (error.kind == CsvError::Kind::UnclosedQuote)
            throw ImportFailure{QStringLiteral("第 %1 行：引号没有闭合，什么也没有导入").arg(error.line)};
        throw ImportFailure{
            QStringLiteral("文件不是文本：第 %1 行的内容无法读出，什么也没有导入").arg(error.line)};
    } catch (const std::bad_alloc &) {
        throw ImportFailure{QStringLiteral("文件太大，读它的内存不够，什么也没有导入")};
    }
    // A rolled-back import reports no rows added, updated or unchanged.
    if (summary.cancelled) summary.added = summary.updated = summary.unchanged = 0;
    return summary;
}

QString ImportSummaryText(const ImportSummary &summary) {
    // A cancel replaces every other line of the summary.
    if (summary.cancelled) return QStringLiteral("导入已取消，登记簿没有改动。");
    QStringList lines;
    lines << QStringLiteral("新增 %1 户，更新 %2 户，未变 %3 户，拒绝 %4 行。")
                 .arg(summary.added)
                 .arg(summary.updated)
                 .arg(summary.unchanged)
                 .arg(summary.refused);
    if (!summary.sheet.isEmpty()) lines << QStringLiteral("读取的是工作表“%1”。").arg(summary.sheet);
    // For example, a header found on row 3 means rows 1 and 2 were skipped, and this line says so.
    if (summary.headerLine != 1)
        lines << QStringLiteral("标题行是第 %1 行，它上面的行没有导入。").arg(summary.headerLine);
    if (!summary.unknownColumns.isEmpty())
        lines
            << QStringLiteral("未识别的列已忽略：%1").arg(summary.unknownColumns.join(QStringLiteral("、")));
    if (summary.dryRun) lines << QStringLiteral("这是试导入，登记簿没有改动。");
    return lines.join(QLatin1Char('\n'));
}

QString RefusedLineText(const RefusedLine &refused) {
    return QStringLiteral("第 %1 行：%2").arg(refused.line).arg(refused.reason);
}
