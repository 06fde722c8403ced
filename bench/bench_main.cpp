/*
 * Sets Qt's default locale, prepares each register size on disk before any timing starts,
 * registers the register, transfer and history benchmarks, runs them through RatioReporter, and
 * releases the registers before the benchmark library shuts down.
 */
#include "generated_register.h"
#include "history_bench.h"
#include "ratio_reporter.h"
#include "register_bench.h"
#include "transfer_bench.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    benchmark::Initialize(&argc, argv);
    const std::initializer_list<int> sizes = {10000, 100000, 1000000};
    // Generated (or found) before anything is timed.
    for (int rows : sizes)
        std::fprintf(stderr, "register %d: %s\n", rows, qPrintable(GeneratedRegister(rows)));
    // The sizes registered here are the same sizes generated above, so no benchmark waits on
    // building a file.
    RegisterRegisterBenchmarks(sizes);
    RegisterTransferBenchmarks();
    RegisterHistoryBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ReleaseBenchmarkRegisters();
    benchmark::Shutdown();
    return 0;
}
