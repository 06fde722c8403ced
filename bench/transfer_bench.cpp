/*
 * Times importing kImportRows rows into copies of a 1,000,000-row register: through ruvo from a
 * CSV file and from a workbook, and through raw sqlite3 inserts. It also times exporting the full
 * register to CSV and xlsx. Each import iteration gets a fresh copy of the generated register
 * outside the timing. Every benchmark here runs a single iteration, and the ruvo imports and the
 * exports report file size and the process's peak memory as counters.
 */
#include "transfer_bench.h"

#include "generated_register.h"
#include "import_rows.h"
#include "register/register_file.h"
#include "sqlite_baseline.h"
#include "sysutils/datetime.h"
#include "transfer/register_export.h"
#include "transfer/register_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

namespace {

constexpr int kRegisterRows = 1000000;

// The same rows in a workbook as a spreadsheet program saves it: texts in the shared strings,
// the purchase date a date cell.
QString ImportWorkbook() {
    // The workbook is written once and kept; a later run finds it at this path and returns at
    // once.
    const QString path = DataFile(QStringLiteral("import-%1.xlsx").arg(kImportRows));
    if (QFile::exists(path)) return path;
    // Written under a temporary name and renamed only after a successful close, so a half-written
    // workbook never sits at the final path.
    const QString part = path + QStringLiteral(".part.xlsx");
    lxw_workbook *book = workbook_new(part.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy/m/d");
    const char *titles[] = {"企业税号", "企业名称", "法人姓名", "联系电话", "购买日期", "管理人员"};
    // Row 0 holds the six titles; data starts on row 1, so sheet row i+1 holds RowToImport(i).
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
    for (int i = 0; i < kImportRows; ++i) {
        const ImportRow r = RowToImport(i);
        const lxw_row_t row = lxw_row_t(i + 1);
        worksheet_write_string(sheet, row, 0, r.taxNo.constData(), nullptr);
        worksheet_write_string(sheet, row, 1, r.name.constData(), nullptr);
        worksheet_write_string(sheet, row, 2, r.person.constData(), nullptr);
        worksheet_write_string(sheet, row, 3, r.phone.constData(), nullptr);
        // The day number becomes a calendar date through TDateTime and is written as a date cell
        // with the yyyy/m/d format, not as text.
        const QDate date = TDateTime(double(r.day)).ToDate();
        lxw_datetime when = {date.year(), date.month(), date.day(), 0, 0, 0};
        worksheet_write_datetime(sheet, row, 4, &when, dateFormat);
        worksheet_write_string(sheet, row, 5, r.officer.constData(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write the import workbook");
    QFile::rename(part, path);
    return path;
}

// A fresh copy of the generated register for each run, made outside the timing.
QString FreshRegister(benchmark::State &state) {
    state.PauseTiming();
    const QString copy = DataFile(QStringLiteral("import-target.sqlite"));
    // QFile::copy does not overwrite an existing file, so the previous copy is removed first.
    QFile::remove(copy);
    if (!QFile::copy(GeneratedRegister(kRegisterRows), copy)) state.SkipWithError("cannot copy the register");
    state.ResumeTiming();
    return copy;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's highest resident size so far, in kilobytes on Linux, so it also
    // covers earlier work in the same process.
    return usage.ru_maxrss;
}

void ImportThroughRuvo(benchmark::State &state, const QString &file) {
    for (auto _ : state) {
        const QString path = FreshRegister(state);
        auto database = MakeRegisterDatabase(path);
        ImportOptions options;
        options.today = qint64(Date().Value);
        const ImportSummary summary = ImportRegister(*database, file, options);
        // Every row must be added; any refused row marks the run as failed.
        if (summary.added != kImportRows) state.SkipWithError("rows were refused");
    }
    state.counters["file_MB"] = double(QFileInfo(file).size()) / (1 << 20);
    state.counters["peak_MB"] = double(PeakKilobytes()) / 1024;
}

void ImportThroughSqlite3(benchmark::State &state) {
    std::vector<ImportRow> rows;
    // The rows are built before the timing loop, so only the inserts are measured.
    for (int i = 0; i < kImportRows; ++i)
        rows.push_back(RowToImport(i));
    const qint64 today = qint64(Date().Value);
    for (auto _ : state) {
        const QString path = FreshRegister(state);
        SqliteBaseline raw(path);
        // One transaction around all the inserts, so the rows are committed together rather than
        // one commit per row.
        raw.Run(raw.Statement("begin"));
        sqlite3_stmt *insert =
            raw.Statement("insert into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) values(?,?,?,?,?,?,?)");
        for (const ImportRow &r : rows) {
            // SQLITE_STATIC binds the row's bytes without copying them; they stay valid because
            // rows outlives every step.
            sqlite3_bind_text(insert, 1, r.taxNo.constData(), int(r.taxNo.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, r.name.constData(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, r.person.constData(), int(r.person.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, r.phone.constData(), int(r.phone.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, r.day);
            // gmts is stored as today minus the day: a day 30 before today gives 30.
            sqlite3_bind_int64(insert, 6, today - r.day);
            sqlite3_bind_text(insert, 7, r.officer.constData(), int(r.officer.size()), SQLITE_STATIC);
            raw.Run(insert);
            // Run leaves the statement finished, so it is reset before the next row's values are
            // bound.
            sqlite3_reset(insert);
        }
        raw.Run(raw.Statement("commit"));
    }
}

void Export(benchmark::State &state, const char *suffix) {
    auto database = MakeRegisterDatabase(GeneratedRegister(kRegisterRows));
    const QString path = DataFile(QStringLiteral("export.%1").arg(QLatin1String(suffix)));
    qint64 rows = 0;
    for (auto _ : state)
        rows = ExportRegister(*database, path);
    state.counters["rows"] = double(rows);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["peak_MB"] = double(PeakKilobytes()) / 1024;
    QFile::remove(path);
}

} // namespace

void RegisterTransferBenchmarks() {
    const auto name = [](const char *operation, const char *route) {
        // Names read operation/route/rows, for example "import/ruvo/" followed by kImportRows.
        return std::string(operation) + "/" + route + "/" + std::to_string(kImportRows);
    };
    benchmark::RegisterBenchmark(name("import", "ruvo").c_str(),
                                 [](benchmark::State &state) { ImportThroughRuvo(state, ImportFile()); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The same rows from a workbook, beside the CSV above.
    benchmark::RegisterBenchmark(name("import_xlsx", "ruvo").c_str(),
                                 [](benchmark::State &state) { ImportThroughRuvo(state, ImportWorkbook()); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(name("import", "sqlite3").c_str(), ImportThroughSqlite3)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Export names carry the full register size, kRegisterRows, rather than the import row count.
    for (const char *suffix : {"csv", "xlsx"})
        benchmark::RegisterBenchmark(
            ("export_" + std::string(suffix) + "/ruvo/" + std::to_string(kRegisterRows)).c_str(),
            [suffix](benchmark::State &state) { Export(state, suffix); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}
