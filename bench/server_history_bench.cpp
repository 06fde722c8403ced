/*
 * Times saving, importing and a simulated year of work on copies of a one-million-row server
 * register, each run either with its history table and triggers or without them. CopyOfRegister
 * clones a fresh database from a loaded template and, when asked, strips the history through
 * WithoutHistory before the engine connects. The shared history operations then do the timed work.
 * Save keeps its copy across runs, while Import makes and drops a copy on every iteration outside
 * the timing.
 */
#include "history_bench.h"

#include "history_operations.h"
#include "import_rows.h"
#include "register/server_schema.h"
#include "server_register.h"
#include "support/raw_connection.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 1000000;

// A copy of the generated register on the server: keeping its history as the program opens it,
// or with the history taken away as a register made before it was.
std::shared_ptr<TDatabase> CopyOfRegister(const QString &name, bool history) {
    const QString connection = CopyOfServerRegister(name, kRows);
    if (history) {
        auto database = MakeServerRegisterDatabase(connection);
        database->Connect();
        return database;
    }
    auto database = TDatabase::Server(WithoutHistory(connection));
    database->Connect();
    return database;
}

QString CopyName(const char *work, bool history) {
    // For example, "save" gives save_kept with history and save_plain without it, so the two
    // routes never share a database.
    return QStringLiteral("%1_%2").arg(QLatin1String(work), history ? QStringLiteral("kept") : QStringLiteral("plain"));
}

std::unique_ptr<HistorySession> &Session(bool history) {
    // One slot per route, indexed by the bool; a slot lives across runs, so Save makes its copy
    // only on first use.
    static std::unique_ptr<HistorySession> sessions[2];
    return sessions[history];
}

void Save(benchmark::State &state, bool history) {
    std::unique_ptr<HistorySession> &session = Session(history);
    if (!session) session = std::make_unique<HistorySession>(CopyOfRegister(CopyName("save", history), history));
    SaveAsTheEntryRow(state, *session, kRows);
}

void Import(benchmark::State &state, bool history, const ImportWork &work) {
    const QString file = work.file(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each iteration, so every import starts from the same rows; making and later
        // dropping it stay outside the timing.
        std::shared_ptr<TDatabase> database = CopyOfRegister(CopyName("import", history), history);
        state.ResumeTiming();
        ImportAsTheOfficer(state, *database, file, work);
        state.PauseTiming();
        database.reset();
        DropServerRegister(CopyName("import", history));
        state.ResumeTiming();
    }
}

void Year(benchmark::State &state) {
    const QString connection = CopyOfServerRegister(QStringLiteral("history_year"), kRows);
    auto database = MakeServerRegisterDatabase(connection);
    YearOfAnOffice year;
    for (auto _ : state)
        year = SimulateAYear(*database, kRows);
    RawConnection raw(connection);
    raw.Exec(QStringLiteral("VACUUM ANALYZE dat_history"));
    const qint64 entries = raw.Count(QStringLiteral("select * from dat_history"));
    // pg_total_relation_size counts the table together with its indexes and out-of-line data; an
    // empty result reads as 0.
    const double bytes = raw.Scalar(QStringLiteral("select pg_total_relation_size('dat_history')")).value_or("0").toDouble();
    state.counters["saves"] = double(year.saves);
    state.counters["imported"] = double(year.imported);
    state.counters["entries"] = double(entries);
    // Bytes over 1 << 20 (1048576) give megabytes.
    state.counters["history_MB"] = bytes / (1 << 20);
    // With no entries the ratio is reported as 0 instead of dividing by zero.
    state.counters["bytes_per_entry"] = entries ? bytes / double(entries) : 0;
    database.reset();
    DropServerRegister(QStringLiteral("history_year"));
}

} // namespace

void RegisterServerHistoryBenchmarks() {
    RegisterHistoryBenchmarkSet({Save, Import, Year}, kRows, kImportRows);
}
