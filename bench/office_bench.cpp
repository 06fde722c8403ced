#include "office_bench.h"

#include "libpq_baseline.h"
#include "register/server_schema.h"
#include "register/statements.h"
#include "ruvo_operations.h"
#include "server_register.h"

#include "db/query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

// An idle officer: a connection of their own, the ordered listing open, the level counted on
// each change another officer's program announces.
struct IdleOfficer {
    explicit IdleOfficer(const QString &connection) : database(MakeServerRegisterDatabase(connection)) {
        database->Connect();
        listing.Database = scratch.Database = database.get();
        listing.RequestLive = true;
        SetStatement(listing, kOrderedListing);
        listing.Open();
        database->Listen(QString::fromLatin1(kRegisterChannel), [this](const std::vector<qint64> &keys) {
            heard.insert(heard.end(), keys.begin(), keys.end());
            ++notices;
        });
    }
    // What the program does with a notice: the rows in place (or the listing whole), the level.
    void Follow(bool inPlace) {
        const std::vector<qint64> keys = std::exchange(heard, {});
        if (!inPlace || keys.empty() || !listing.RefreshRows(keys)) {
            listing.Close();
            listing.Open();
        }
        for (const char *count : {kOver55Count, kOver50Count}) {
            SetStatement(scratch, count);
            scratch.Open();
            benchmark::DoNotOptimize(scratch.RecordCount());
        }
    }

    std::shared_ptr<TDatabase> database;
    TQuery listing, scratch;
    std::vector<qint64> heard;
    int notices = 0;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One save by a colleague, until the idle officer's listing and level show it.
void SaveShown(benchmark::State &state, int rows, bool inPlace) {
    const QString connection = GeneratedServerRegister(rows);
    IdleOfficer officer(connection);
    LibpqBaseline colleague(connection);
    const QByteArray id = QByteArray::number(rows / 2);
    int i = 0;
    for (auto _ : state) {
        const int before = officer.notices;
        LibpqBaseline::Clear(
            colleague.Run("update dat set gmrq = current_date - $1::int, gmts = $1::int where id = $2",
                          {QByteArray::number(++i % 2 ? 10 : 40), id}));
        while (officer.notices == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        officer.Follow(inPlace);
    }
}

// An office at work: colleagues on connections of their own saving now and then, idle officers
// following every save. The seconds come from RUVO_OFFICE_SECONDS (a minute unless given).
void OfficeDay(benchmark::State &state, int rows) {
    constexpr int kColleagues = 30, kIdle = 5, kSavesPerSecond = 2;
    const int seconds = qEnvironmentVariableIsSet("RUVO_OFFICE_SECONDS")
                            ? qEnvironmentVariableIntValue("RUVO_OFFICE_SECONDS")
                            : 60;
    const QString connection = GeneratedServerRegister(rows);
    std::vector<std::unique_ptr<LibpqBaseline>> colleagues;
    for (int c = 0; c < kColleagues; ++c)
        colleagues.push_back(std::make_unique<LibpqBaseline>(connection));
    std::vector<std::unique_ptr<IdleOfficer>> officers;
    for (int o = 0; o < kIdle; ++o)
        officers.push_back(std::make_unique<IdleOfficer>(connection));

    std::map<qint64, qint64> savedAt; // row key → when its save was sent (ms)
    std::vector<double> latencies;
    QElapsedTimer clock;
    for (auto _ : state) {
        QTimer saves;
        int next = 0;
        QObject::connect(&saves, &QTimer::timeout, [&] {
            const qint64 key = 1 + QRandomGenerator::global()->bounded(rows);
            savedAt[key] = clock.elapsed();
            const QByteArray days = QByteArray::number(QRandomGenerator::global()->bounded(70));
            const QByteArray id = QByteArray::number(key);
            // Sent without waiting: a colleague saves on a machine of their own.
            PGconn *conn = colleagues[size_t(next++ % kColleagues)]->Connection();
            while (PGresult *earlier = PQgetResult(conn))
                PQclear(earlier);
            const char *values[] = {days.constData(), id.constData()};
            PQsendQueryParams(conn, "update dat set gmrq = current_date - $1::int, gmts = $1::int where id = $2", 2,
                              nullptr, values, nullptr, nullptr, 0);
        });
        for (auto &officer : officers)
            officer->database->Listen(QString::fromLatin1(kRegisterChannel),
                                      [&, o = officer.get()](const std::vector<qint64> &keys) {
                                          o->Follow(true);
                                          for (const qint64 key : keys)
                                              if (const auto it = savedAt.find(key); it != savedAt.end())
                                                  latencies.push_back(double(clock.elapsed() - it->second));
                                      });
        clock.start();
        const double cpuBefore = CpuSeconds();
        saves.start(1000 / kSavesPerSecond);
        while (clock.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        saves.stop();
        const double waitUntil = clock.elapsed() + 2000; // the last saves' notices
        while (clock.elapsed() < waitUntil)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        const double cpu = CpuSeconds() - cpuBefore;
        std::sort(latencies.begin(), latencies.end());
        state.counters["saves"] = double(savedAt.size());
        state.counters["shown"] = double(latencies.size());
        state.counters["latency_median_ms"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];
        state.counters["latency_worst_ms"] = latencies.empty() ? -1 : latencies.back();
        // Every listener and the colleagues' side of the saves run in this one process: the
        // share of a core each listener takes is at most this.
        state.counters["cpu_per_listener_%"] = 100.0 * cpu / (clock.elapsed() / 1000.0) / kIdle;
    }
}

} // namespace

void RegisterOfficeBenchmarks(int rows) {
    const std::string size = "/" + std::to_string(rows);
    benchmark::RegisterBenchmark(("pg.SaveShown/ruvo" + size).c_str(),
                                 [rows](benchmark::State &state) { SaveShown(state, rows, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("pg.SaveShown/reopen" + size).c_str(),
                                 [rows](benchmark::State &state) { SaveShown(state, rows, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("pg.OfficeDay/ruvo" + size).c_str(),
                                 [rows](benchmark::State &state) { OfficeDay(state, rows); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
}
