// The register on a PostgreSQL server: ruvo's data layer beside libpq on a throwaway server
// the benchmark starts, loads and removes itself.
#include "history_bench.h"
#include "office_bench.h"
#include "ratio_reporter.h"
#include "server_bench.h"
#include "server_register.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    benchmark::Initialize(&argc, argv);
    const std::initializer_list<int> sizes = {10000, 100000, 1000000};
    try {
        // Loaded before anything is timed.
        for (int rows : sizes)
            std::fprintf(stderr, "server register %d: %s\n", rows, qPrintable(GeneratedServerRegister(rows)));
        RegisterServerBenchmarks(sizes);
        RegisterOfficeBenchmarks(std::max(sizes));
        RegisterServerHistoryBenchmarks();
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        ReleaseServerBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        StopBenchServer();
        return 1;
    }
    StopBenchServer();
    benchmark::Shutdown();
    return 0;
}
