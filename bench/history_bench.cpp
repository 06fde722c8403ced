/*
 * Measures what keeping history costs on a 1,000,000-row register file, always on a fresh copy of
 * the generated register. The copy is either opened as the program opens it, or has its history
 * triggers and table dropped first. Save keeps one open session per mode in a static across its
 * iterations. Import drops those sessions and copies afresh each iteration outside the timer. Year
 * runs a simulated year once and reports history sizes as counters.
 */
#include "history_bench.h"

#include "generated_register.h"
#include "history_operations.h"
#include "import_rows.h"
#include "register/register_file.h"

#include "db/engine.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdexcept>

namespace {

constexpr int kRows = 1000000;

// A copy of the generated register: keeping its history as the program opens it, or with the
// history taken away as a register made before it was.
std::shared_ptr<TDatabase> CopyOfRegister(const QString &name, bool history) {
    const QString path = DataFile(name);
    // QFile::copy does not overwrite an existing file, so the old copy must be removed first.
    QFile::remove(path);
    if (!QFile::copy(GeneratedRegister(kRows), path)) throw std::runtime_error("cannot copy the register");
    std::shared_ptr<TDatabase> database;
    if (history) {
        database = MakeRegisterDatabase(path);
    } else {
        // The history objects are dropped over a raw connection before the program's database
        // connects. The plain TDatabase used here does not create them again.
        sqlite3 *raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw,
                     "DROP TRIGGER IF EXISTS dat_history_inserted; DROP TRIGGER IF EXISTS dat_history_updated;"
                     "DROP TRIGGER IF EXISTS dat_history_deleted; DROP TABLE IF EXISTS dat_history;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        database = std::make_shared<TDatabase>(path);
    }
    database->Connect();
    return database;
}

// The bool indexes the array, false as 0 and true as 1. The sessions are static so that a copy and
// its open listing survive across the repetitions of Save.
std::unique_ptr<HistorySession> &Session(bool history) {
    static std::unique_ptr<HistorySession> sessions[2];
    return sessions[history];
}

void Save(benchmark::State &state, bool history) {
    std::unique_ptr<HistorySession> &session = Session(history);
    if (!session)
        session = std::make_unique<HistorySession>(
            CopyOfRegister(history ? QStringLiteral("history-save.sqlite") : QStringLiteral("plain-save.sqlite"), history));
    SaveAsTheEntryRow(state, *session, kRows);
}

void Import(benchmark::State &state, bool history, const ImportWork &work) {
    Session(true).reset(); // their copies take memory and page cache
    Session(false).reset();
    const QString file = work.file(kRows);
    for (auto _ : state) {
        // Making the copy is left out of the timing, so each timed import starts on an untouched
        // register.
        state.PauseTiming();
        std::shared_ptr<TDatabase> database = CopyOfRegister(QStringLiteral("history-import.sqlite"), history);
        state.ResumeTiming();
        ImportAsTheOfficer(state, *database, file, work);
    }
}

qint64 Scalar(TDatabase &database, const char *sql) {
    db_detail::Statement stmt = database.Engine().Prepare(QString::fromLatin1(sql), TStatementKind::Read);
    // Returns 0 when the statement yields no row.
    return stmt.Step() ? stmt.Int64(0) : 0;
}

void Year(benchmark::State &state) {
    std::shared_ptr<TDatabase> database = CopyOfRegister(QStringLiteral("history-year.sqlite"), true);
    // The file's size in bytes, page count times page size, is taken before the year so that its
    // growth can be reported.
    const qint64 before = Scalar(*database, "select page_count*page_size from pragma_page_count, pragma_page_size");
    YearOfAnOffice year;
    for (auto _ : state)
        year = SimulateAYear(*database, kRows);
    const qint64 entries = Scalar(*database, "select count(*) from dat_history");
    // Sums the pages of every object whose name begins with dat_history, which counts the history
    // table together with anything named after it.
    const qint64 bytes = Scalar(*database, "select sum(pgsize) from dbstat where name like 'dat_history%'");
    const qint64 after = Scalar(*database, "select page_count*page_size from pragma_page_count, pragma_page_size");
    state.counters["saves"] = double(year.saves);
    state.counters["imported"] = double(year.imported);
    state.counters["entries"] = double(entries);
    // Dividing by 1 << 20 (1,048,576) turns bytes into mebibytes.
    state.counters["history_MB"] = double(bytes) / (1 << 20);
    // Guards against division by zero when no entry was written.
    state.counters["bytes_per_entry"] = entries ? double(bytes) / double(entries) : 0;
    state.counters["file_growth_MB"] = double(after - before) / (1 << 20);
}

} // namespace

void RegisterHistoryBenchmarks() {
    RegisterHistoryBenchmarkSet({Save, Import, Year}, kRows, kImportRows);
}
