#pragma once

#include "db/database.h"
#include "db/query.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

// The operations timed through ruvo's data layer, whichever engine holds the register;
// each benchmark sets its own baseline beside them.

inline constexpr int kGridRows = 25;
extern const QString kBenchNames[2]; // the two names an edit alternates between

// A generated register as the program reaches it, installed as the default database, the
// ordered listing open on its last row.
struct RuvoSession {
    RuvoSession(int rows, std::shared_ptr<TDatabase> database);
    virtual ~RuvoSession();
    RuvoSession(const RuvoSession &) = delete;
    RuvoSession &operator=(const RuvoSession &) = delete;

    int rows;
    std::shared_ptr<TDatabase> database;
    TQuery listing;
    TQuery scratch;
    QString lastTaxNo;
};

// The one session of type `S` a run keeps open: the last size asked for.
template <class S> std::unique_ptr<S> &CurrentSession() {
    static std::unique_ptr<S> session;
    return session;
}

template <class S> S &SessionFor(int rows) {
    std::unique_ptr<S> &session = CurrentSession<S>();
    if (!session || session->rows != rows) {
        session.reset();
        session = std::make_unique<S>(rows);
    }
    return *session;
}

void SetStatement(TQuery &query, const char *sql);
// Where a screenful read in iteration `iteration` starts: somewhere new each time.
int WindowStart(int iteration, int rows);

// The day-count refresh with both counts.
void RefreshRuvo(benchmark::State &state, RuvoSession &s);
// The day-count refresh alone as a start runs it: the first of a day (every dated row's count
// a day behind, set up untimed before each run) and a second start's on the same day.
void FirstRefreshOfTheDayRuvo(benchmark::State &state, RuvoSession &s);
void SecondRefreshOfTheDayRuvo(benchmark::State &state, RuvoSession &s);
// Puts every dated row's count a day behind, as a new day finds the register.
void MakeCountsYesterdays(RuvoSession &s);
void OpenOrderedRuvo(benchmark::State &state, RuvoSession &s);
void OpenUnorderedRuvo(benchmark::State &state, RuvoSession &s);
// Locate of the last row, letter case ignored.
void LocateRuvo(benchmark::State &state, RuvoSession &s);
// Editing and posting one row in the middle of the listing.
void EditPostRuvo(benchmark::State &state, RuvoSession &s);
// CountTaxNo's four steps on the scratch query.
void CountTaxNoRuvo(benchmark::State &state, RuvoSession &s);
// One officer's two counts (`kBenchOfficer`), as the level recounts them.
inline constexpr char kBenchOfficer[] = "王伟";
void OfficerCountsRuvo(benchmark::State &state, RuvoSession &s);
// The officers' names, as the tray's submenu reads them at each opening.
void OfficerNamesRuvo(benchmark::State &state, RuvoSession &s);
// Reading a screenful of rows as a grid draws it.
void ReadGridRuvo(benchmark::State &state, RuvoSession &s);

// The memory an open listing of the register takes (resident and heap), a screenful read.
void ListingMemory(benchmark::State &state, std::shared_ptr<TDatabase> database);

// One timed operation on a session of type `S`, named "<operation>/<route>".
template <class S> struct Operation {
    const char *name;
    void (*run)(benchmark::State &, S &);
    benchmark::TimeUnit unit;
};

// A data-layer operation on a session that also carries a baseline.
template <void (*Run)(benchmark::State &, RuvoSession &), class S> void Ruvo(benchmark::State &state, S &s) {
    Run(state, s);
}

// Registers the memory of the largest listing first (while the process has touched little
// memory), then each operation at each size on the session `sessionFor` gives.
template <class S, size_t N>
void RegisterOperations(const std::string &memoryName,
                        std::function<std::shared_ptr<TDatabase>(int)> registerOf,
                        const std::initializer_list<int> &sizes, const Operation<S> (&operations)[N],
                        S &(*sessionFor)(int)) {
    const int largest = std::max(sizes);
    benchmark::RegisterBenchmark(
        (memoryName + "/ruvo/" + std::to_string(largest)).c_str(),
        [largest, registerOf](benchmark::State &state) { ListingMemory(state, registerOf(largest)); })
        ->Iterations(1)
        ->Repetitions(1) // a second opening would reuse the memory the first freed
        ->Unit(benchmark::kMillisecond);
    for (int rows : sizes)
        for (const Operation<S> &op : operations)
            benchmark::RegisterBenchmark(
                (std::string(op.name) + "/" + std::to_string(rows)).c_str(),
                [rows, run = op.run, sessionFor](benchmark::State &state) { run(state, sessionFor(rows)); })
                ->Unit(op.unit)
                ->UseRealTime();
}
