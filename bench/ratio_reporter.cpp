/*
 * Collects each benchmark's per-iteration times under its operation, row count and route as the
 * console report passes them through. Once every run is in, it prints one summary row per
 * operation and row count, setting ruvo and Qt SQL beside the chosen baseline. ReportRuns only
 * fills results_ and Finalize only reads it, so the summary covers every run reported before
 * Finalize.
 */
#include "ratio_reporter.h"

#include <cstdio>
#include <ostream>
#include <unistd.h>

// Colours only for a terminal, so a report kept in a file reads plainly.
RatioReporter::RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // Only completed iteration runs count. Aggregates over repetitions, failed runs and runs
        // of zero iterations are skipped; a zero-iteration run would divide by zero below.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
        const std::string name = run.benchmark_name();
        const size_t first = name.find('/'), second = name.find('/', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        // For example, "EditPost/ruvo/1000" files under key ("EditPost", 1000) and route "ruvo".
        // std::stol reads only the leading digits, so whatever follows the row count is dropped.
        Timing &timing = results_[{name.substr(0, first), std::stol(name.substr(second + 1))}]
                                 [name.substr(first + 1, second - first - 1)];
        const double seconds = run.real_accumulated_time / double(run.iterations);
        const double cpuSeconds = run.cpu_accumulated_time / double(run.iterations);
        // A negative time marks a slot not yet filled. After that, only a faster run replaces it,
        // so each route keeps its best repetition.
        if (timing.seconds < 0 || seconds < timing.seconds) timing.seconds = seconds;
        if (timing.cpuSeconds < 0 || cpuSeconds < timing.cpuSeconds) timing.cpuSeconds = cpuSeconds;
        // Counters are not minimised: a later run's value overwrites the earlier one.
        for (const auto &[counter, value] : run.counters)
            timing.counters[counter] = value.value;
    }
}

namespace {

// A figure, or "-" where there is none.
std::string Cell(double value, const char *format = "%.3f") {
    if (value < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Gives -1 when either side is missing or the base is zero, which Cell prints as "-". For example,
// 2.0 against 4.0 gives 0.50.
double Ratio(double ours, double base) {
    return ours >= 0 && base > 0 ? ours / base : -1;
}

} // namespace

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream();
    char line[256];
    std::snprintf(line, sizeof line, "\n%-16s %8s %10s %10s %10s %7s %7s %7s\n", "operation", "rows",
                  "ruvo ms", "base ms", "qtsql ms", "ratio", "cpu", "qt/c");
    out << line;
    for (const auto &[key, routes] : results_) {
        auto find = [&](const char *route) {
            auto it = routes.find(route);
            return it == routes.end() ? Timing{} : it->second;
        };
        // The baseline is the first of these routes present. A missing route yields a default
        // Timing whose -1 stays negative even after the *1e3, so it prints as "-".
        const Timing ours = find("ruvo"),
                     base = routes.count("nohistory") ? find("nohistory")
                            : routes.count("libpq")   ? find("libpq")
                            : routes.count("sqlite3") ? find("sqlite3")
                                                      : find("reopen"),
                     qt = find("qtsql");
        std::snprintf(line, sizeof line, "%-16s %8ld %10s %10s %10s %7s %7s %7s\n", key.first.c_str(),
                      key.second, Cell(ours.seconds * 1e3).c_str(), Cell(base.seconds * 1e3).c_str(),
                      Cell(qt.seconds * 1e3).c_str(), Cell(Ratio(ours.seconds, base.seconds), "%.2f").c_str(),
                      Cell(Ratio(ours.cpuSeconds, base.cpuSeconds), "%.2f").c_str(),
                      Cell(Ratio(qt.seconds, base.seconds), "%.2f").c_str());
        out << line;
        // Each route's counters are printed indented under the operation's line.
        for (const auto &[route, timing] : routes)
            for (const auto &[counter, value] : timing.counters) {
                std::snprintf(line, sizeof line, "    %s %s = %.1f\n", route.c_str(), counter.c_str(), value);
                out << line;
            }
    }
}
