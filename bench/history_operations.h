#pragma once

#include "db/database.h"
#include "db/query.h"
#include "import_rows.h"

#include <benchmark/benchmark.h>
#include <memory>

// What keeping the register's history costs, on either engine: the same work on a register
// that keeps it ("ruvo") and on the same rows without it ("nohistory").

// A register with the unordered listing open on it, as entry mode has it.
struct HistorySession {
    explicit HistorySession(std::shared_ptr<TDatabase> database);
    ~HistorySession();
    std::shared_ptr<TDatabase> database;
    TQuery listing;
};

// The entry row's save of a known enterprise, as the officer makes it: under its change
// context, the tax number located, the fields written (the name alternating, so that every
// save changes the row), the row posted.
void SaveAsTheEntryRow(benchmark::State &state, HistorySession &session, int rows);

// The import of `work` from `file` into `database` under the benchmark's clock, the summary
// checked: a run that wrote other than it should is an error, not a figure.
void ImportAsTheOfficer(benchmark::State &state, TDatabase &database, const QString &file, const ImportWork &work);

// An office's year on the register: 20 officers saving 40 enterprises each working day (250
// days: a new purchase date and day count, one save in ten a new telephone too) and a monthly
// import of 5,000 new enterprises. Written in batches; what is measured is the history's size.
struct YearOfAnOffice {
    qint64 saves = 0;
    qint64 imported = 0;
};
YearOfAnOffice SimulateAYear(TDatabase &database, int rows);

// The save, import and year benchmarks of one engine, registered under the names both engines
// share ("HistorySave/ruvo/…", "…/nohistory/…"), so that their ratios read alike. The import
// runs twice: new enterprises ("HistoryImport") and known ones, each changed ("HistoryImportKnown").
struct HistoryBenchmarks {
    void (*save)(benchmark::State &, bool history);
    void (*import)(benchmark::State &, bool history, const ImportWork &work);
    void (*year)(benchmark::State &);
};
void RegisterHistoryBenchmarkSet(const HistoryBenchmarks &engine, int rows, int importRows);
