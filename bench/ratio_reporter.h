#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>

// The console report, then a summary setting each operation beside its baseline: sqlite3
// for a register file, libpq for a register on a server.
// Benchmarks are named "<operation>/<route>/<rows>", the route "ruvo", "sqlite3", "libpq" or "qtsql";
// or "reopen", the listing reopened whole, where ruvo's own earlier way is the baseline; or
// "nohistory", the same rows on a register that keeps no history.
// With repetitions the fastest run of each counts: on a shared machine the others mostly
// measure the neighbours. Ratios are given for wall-clock and for CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter();
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

  private:
    struct Timing {
        double seconds = -1;    // real time per iteration
        double cpuSeconds = -1; // CPU time per iteration
        std::map<std::string, double> counters;
    };
    // operation/rows → route → timing
    std::map<std::pair<std::string, long>, std::map<std::string, Timing>> results_;
};
