#include "ratio_reporter.h"

#include <cstdio>
#include <ostream>

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
        const std::string name = run.benchmark_name();
        const size_t first = name.find('/'), second = name.find('/', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        Timing &timing = results_[{name.substr(0, first), std::stol(name.substr(second + 1))}]
                                 [name.substr(first + 1, second - first - 1)];
        timing.seconds = run.real_accumulated_time / double(run.iterations);
        for (const auto &[counter, value] : run.counters)
            timing.counters[counter] = value.value;
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream();
    char line[256];
    std::snprintf(line, sizeof line, "\n%-22s %9s %12s %12s %12s %8s %8s\n", "operation", "rows", "ruvo ms",
                  "sqlite3 ms", "qtsql ms", "ratio", "qt/c");
    out << line;
    for (const auto &[key, routes] : results_) {
        auto time = [&](const char *route) {
            auto it = routes.find(route);
            return it == routes.end() ? -1.0 : it->second.seconds * 1e3;
        };
        const double ours = time("ruvo"), base = time("sqlite3"), qt = time("qtsql");
        auto cell = [](double v, char *buf) {
            if (v < 0)
                std::snprintf(buf, 16, "%s", "-");
            else
                std::snprintf(buf, 16, "%.3f", v);
            return buf;
        };
        char a[16], b[16], c[16], r[16], q[16];
        std::snprintf(line, sizeof line, "%-22s %9ld %12s %12s %12s %8s %8s\n", key.first.c_str(), key.second,
                      cell(ours, a), cell(base, b), cell(qt, c),
                      cell(ours >= 0 && base > 0 ? ours / base : -1, r),
                      cell(qt >= 0 && base > 0 ? qt / base : -1, q));
        out << line;
        for (const auto &[route, timing] : routes)
            for (const auto &[counter, value] : timing.counters) {
                std::snprintf(line, sizeof line, "    %s %s = %.1f\n", route.c_str(), counter.c_str(), value);
                out << line;
            }
    }
}
