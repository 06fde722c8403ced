#include "transfer_bench.h"

#include "biff8_file.h"
#include "generated_register.h"
#include "import_rows.h"
#include "register/register_file.h"
#include "sqlite_baseline.h"
#include "sysutils/datetime.h"
#include "transfer/register_export.h"
#include "transfer/register_import.h"

#include <QDir>
#include <functional>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

constexpr int kRegisterRows = 1000000;
// An .xls sheet's rows: the header and 65,535 enterprises.
constexpr int kXlsRows = 65535;

// The same rows in a workbook as a spreadsheet program saves it: texts in the shared strings,
// the purchase date a date cell.
QString ImportWorkbook() {
    const QString path = DataFile(QStringLiteral("import-%1-v2.xlsx").arg(kImportRows));
    if (QFile::exists(path)) return path;
    const QString part = path + QStringLiteral(".part.xlsx");
    lxw_workbook *book = workbook_new(part.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy/m/d");
    const char *titles[] = {"企业税号", "企业名称", "法人姓名", "联系电话", "购买日期", "管理人员"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
    for (int i = 0; i < kImportRows; ++i) {
        const ImportRow r = RowToImport(i);
        const lxw_row_t row = lxw_row_t(i + 1);
        worksheet_write_string(sheet, row, 0, r.taxNo.constData(), nullptr);
        worksheet_write_string(sheet, row, 1, r.name.constData(), nullptr);
        worksheet_write_string(sheet, row, 2, r.person.constData(), nullptr);
        worksheet_write_string(sheet, row, 3, r.phone.constData(), nullptr);
        const QDate date = TDateTime(double(r.day)).ToDate();
        lxw_datetime when = {date.year(), date.month(), date.day(), 0, 0, 0};
        worksheet_write_datetime(sheet, row, 4, &when, dateFormat);
        worksheet_write_string(sheet, row, 5, r.officer.constData(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write the import workbook");
    QFile::rename(part, path);
    return path;
}

// The first kXlsRows of them in an .xls as a spreadsheet program saves one: texts in the shared
// strings, the date a packed number in a date format.
QString ImportXls() {
    const QString path = DataFile(QStringLiteral("import-%1-v2.xls").arg(kXlsRows));
    if (QFile::exists(path)) return path;
    Biff8File book;
    const char *titles[] = {"企业税号", "企业名称", "法人姓名", "联系电话", "购买日期", "管理人员"};
    for (int c = 0; c < 6; ++c)
        book.Text(0, c, QString::fromUtf8(titles[c]));
    for (int i = 0; i < kXlsRows; ++i) {
        const ImportRow r = RowToImport(i);
        book.Text(i + 1, 0, QString::fromUtf8(r.taxNo));
        book.Text(i + 1, 1, QString::fromUtf8(r.name));
        book.Text(i + 1, 2, QString::fromUtf8(r.person));
        book.Text(i + 1, 3, QString::fromUtf8(r.phone));
        book.Date(i + 1, 4, double(r.day));
        book.Text(i + 1, 5, QString::fromUtf8(r.officer));
    }
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(book.Bytes()) < 0) throw std::runtime_error("cannot write the import .xls");
    file.close();
    QFile::rename(file.fileName(), path);
    return path;
}

// A fresh copy of the generated register for each run, made outside the timing.
QString FreshRegister(benchmark::State &state) {
    state.PauseTiming();
    const QString copy = DataFile(QStringLiteral("import-target.sqlite"));
    QFile::remove(copy);
    if (!QFile::copy(GeneratedRegister(kRegisterRows), copy)) state.SkipWithError("cannot copy the register");
    state.ResumeTiming();
    return copy;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The processor time of the children waited for so far (a workbook's reader), in seconds.
double ChildSeconds(const rusage &usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ImportThroughRuvo(benchmark::State &state, const QString &file, int rows = kImportRows) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        const QString path = FreshRegister(state);
        auto database = MakeRegisterDatabase(path);
        ImportOptions options;
        options.today = qint64(Date().Value);
        const ImportSummary summary = ImportRegister(*database, file, options);
        if (summary.added != rows) state.SkipWithError("rows were refused");
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    state.counters["file_MB"] = double(QFileInfo(file).size()) / (1 << 20);
    state.counters["peak_MB"] = double(PeakKilobytes()) / 1024;
    // An .xlsx is read in a child process: its time and memory beside ruvo's own.
    if (ChildSeconds(after) > ChildSeconds(before)) {
        state.counters["reader_cpu_s"] = ChildSeconds(after) - ChildSeconds(before);
        state.counters["reader_peak_MB"] = double(after.ru_maxrss) / 1024;
    }
}

void ImportThroughSqlite3(benchmark::State &state) {
    std::vector<ImportRow> rows;
    for (int i = 0; i < kImportRows; ++i)
        rows.push_back(RowToImport(i));
    const qint64 today = qint64(Date().Value);
    for (auto _ : state) {
        const QString path = FreshRegister(state);
        SqliteBaseline raw(path);
        raw.Run(raw.Statement("begin"));
        sqlite3_stmt *insert =
            raw.Statement("insert into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) values(?,?,?,?,?,?,?)");
        for (const ImportRow &r : rows) {
            sqlite3_bind_text(insert, 1, r.taxNo.constData(), int(r.taxNo.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, r.name.constData(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, r.person.constData(), int(r.person.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, r.phone.constData(), int(r.phone.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, r.day);
            sqlite3_bind_int64(insert, 6, today - r.day);
            sqlite3_bind_text(insert, 7, r.officer.constData(), int(r.officer.size()), SQLITE_STATIC);
            raw.Run(insert);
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

// `ruvo --import FILE --dry-run` as an officer runs it, in a process of its own beside a copy of
// the 1,000,000-row register: its wall time, the processor time of it and its reader, and the
// peak resident memory of either, as the kernel accounts them when it ends.
void DryRunThroughRuvo(benchmark::State &state, const QString &file) {
    const QString folder = DataFile(QStringLiteral("dry-run"));
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/ruvo"), target = folder + QStringLiteral("/dat.sqlite");
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(RUVO_EXE), program) ||
        (!QFile::exists(target) && !QFile::copy(GeneratedRegister(kRegisterRows), target)))
        return state.SkipWithError("cannot set up the program beside a register");
    const QByteArray path = program.toUtf8(), input = file.toUtf8(), dataHome = "XDG_DATA_HOME=" + folder.toUtf8(),
                     configHome = "XDG_CONFIG_HOME=" + folder.toUtf8();
    double cpu = 0;
    long peak = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>("--import"),
                            const_cast<char *>(input.constData()), const_cast<char *>("--dry-run"), nullptr};
            char *envp[] = {const_cast<char *>(dataHome.constData()), const_cast<char *>(configHome.constData()),
                            const_cast<char *>("QT_QPA_PLATFORM=xcb"), nullptr};
            execve(argv[0], argv, envp);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("the dry run failed");
        cpu = ChildSeconds(usage);
        peak = usage.ru_maxrss;
    }
    state.counters["file_MB"] = double(QFileInfo(file).size()) / (1 << 20);
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = double(peak) / 1024;
}

} // namespace

void RegisterTransferBenchmarks() {
    // Each format as the command line reads it, its peak memory its own.
    const std::pair<const char *, std::function<QString()>> dryRuns[] = {
        {"dry_run_csv/ruvo/100000", ImportFile}, {"dry_run_xlsx/ruvo/100000", ImportWorkbook},
        {"dry_run_xls/ruvo/65535", ImportXls}};
    for (const auto &[dryRunName, input] : dryRuns)
        benchmark::RegisterBenchmark(dryRunName, [input](benchmark::State &state) { DryRunThroughRuvo(state, input()); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    const auto name = [](const char *operation, const char *route) {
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
    benchmark::RegisterBenchmark(("import_xls/ruvo/" + std::to_string(kXlsRows)).c_str(),
                                 [](benchmark::State &state) { ImportThroughRuvo(state, ImportXls(), kXlsRows); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(name("import", "sqlite3").c_str(), ImportThroughSqlite3)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const char *suffix : {"csv", "xlsx"})
        benchmark::RegisterBenchmark(
            ("export_" + std::string(suffix) + "/ruvo/" + std::to_string(kRegisterRows)).c_str(),
            [suffix](benchmark::State &state) { Export(state, suffix); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}
