/*
 * Times a colleague's saves on the server register while the day's first day-count refresh runs.
 * It compares three routes: ruvo's stepped refresh, the same stepped refresh on a copy without
 * history, and one whole update sent through libpq. Each iteration first makes every count a day
 * stale, untimed. It then starts a Colleague thread saving a row every kSaveEveryMs, runs the
 * refresh, stops the colleague and keeps its latencies. Sessions are built once per row count
 * through SessionFor and dropped by ReleaseRefreshBenchmarks.
 */
#include "refresh_bench.h"

#include "generated_register.h"
#include "libpq_baseline.h"
#include "register/server_schema.h"
#include "ruvo_operations.h"
#include "server_register.h"

#include "db/stepped_update.h"
#include "register/statements.h"
#include "sysutils/datetime.h"

#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Ages every dated row's count by one, so the next refresh has every such row to rewrite, as on a
// day's first start.
constexpr char kYesterdays[] = "update dat set gmts=gmts-1 where gmrq is not null";
// $1 is the date. The distinct-from test leaves rows whose count already matches unwritten.
constexpr char kWholeRefresh[] = "update dat set gmts=(gmrq-$1)*-1 where gmts is distinct from (gmrq-$1)*-1";
// $1 is the company name and $2 the row id.
constexpr char kSave[] = "update dat set qymc=$1 where id=$2";
constexpr int kSaveEveryMs = 20;

struct RefreshSession : RuvoSession {
    explicit RefreshSession(int rows)
        : RefreshSession(rows, GeneratedServerRegister(rows), MakeServerRegisterDatabase(GeneratedServerRegister(rows))) {}
    RefreshSession(int rows, const QString &connection, std::shared_ptr<TDatabase> database)
        : RuvoSession(rows, std::move(database)), raw(connection), connection(connection) {}
    LibpqBaseline raw;
    QString connection;
};

// A copy of the register with the history taken away: what the history costs the refresh.
struct RefreshWithoutHistory : RefreshSession {
    // The history-free copy is made when the session is built, named refresh_plain, and reached
    // through a server TDatabase of its own.
    explicit RefreshWithoutHistory(int rows) : RefreshWithoutHistory(rows, CopyWithoutHistory(rows)) {}
    RefreshWithoutHistory(int rows, const QString &connection)
        : RefreshSession(rows, connection, TDatabase::Server(connection)) {}
    static QString CopyWithoutHistory(int rows) {
        return WithoutHistory(CopyOfServerRegister(QStringLiteral("refresh_plain"), rows));
    }
};

// Another officer's program saving a row now and then, each save timed, until told to stop.
class Colleague {
  public:
    explicit Colleague(const QString &connection, int rows)
        : thread_([this, connection, rows] {
              LibpqBaseline desk(connection);
              for (long long i = 1; !stop_; ++i) {
                  QElapsedTimer save;
                  save.start();
                  // Ids step by 7919 modulo rows, so they stay within 1..rows and spread over the
                  // register. With 1000 rows the first save hits id 920.
                  const QByteArray id = QByteArray::number((i * 7919) % rows + 1);
                  // The name alternates with i's parity, so consecutive saves write different
                  // values.
                  LibpqBaseline::Clear(desk.Run(kSave, {(i & 1) ? QByteArray("甲") : QByteArray("乙"), id}));
                  // Only this thread appends; Stop reads the vector after the join.
                  latencies_.push_back(double(save.nsecsElapsed()) / 1e6);
                  std::this_thread::sleep_for(std::chrono::milliseconds(kSaveEveryMs));
              }
          }) {}
    // stop_ is checked only between saves, so stopping can wait for one more save and sleep. Stop
    // must run before destruction, because a joinable std::thread's destructor ends the program.
    std::vector<double> Stop() {
        stop_ = true;
        thread_.join();
        std::sort(latencies_.begin(), latencies_.end());
        return latencies_;
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<double> latencies_;
    std::thread thread_;
};

void Report(benchmark::State &state, const std::vector<double> &saves) {
    state.counters["saves"] = double(saves.size());
    // The median is the upper middle on an even count: 4 sorted saves give index 2. It is -1 when
    // no save happened.
    state.counters["save_median_ms"] = saves.empty() ? -1 : saves[saves.size() / 2];
    state.counters["save_worst_ms"] = saves.empty() ? -1 : saves.back();
}

template <bool Stepped, class Session = RefreshSession> void SaveDuringRefresh(benchmark::State &state, int rows) {
    Session &s = SessionFor<Session>(rows);
    std::vector<double> all;
    for (auto _ : state) {
        state.PauseTiming();
        LibpqBaseline::Clear(s.raw.Run(kYesterdays));
        state.ResumeTiming();
        // The colleague starts after timing resumes, so its thread start and final join fall
        // inside each timed iteration.
        Colleague colleague(s.connection, rows);
        if constexpr (Stepped) {
            TSteppedUpdate refresh(*s.database, QString::fromLatin1(kDayCountRefresh),
                                   QString::fromLatin1(kDayCountKeys),
                                   QString::fromLatin1(kDayCountRefreshStep), {Date()});
            // A false RunAlone marks the benchmark failed, yet the colleague is still stopped
            // below.
            if (!refresh.RunAlone()) state.SkipWithError("another refresh ran");
        } else {
            // The date is sent as ISO text for $1.
            LibpqBaseline::Clear(
                s.raw.Run(kWholeRefresh, {Date().ToDate().toString(Qt::ISODate).toLatin1()}));
        }
        std::vector<double> saves = colleague.Stop();
        all.insert(all.end(), saves.begin(), saves.end());
    }
    std::sort(all.begin(), all.end());
    Report(state, all);
}

} // namespace

void RegisterRefreshBenchmarks(int rows) {
    // Each route runs three fixed iterations in wall-clock time, since the work spreads over the
    // colleague thread and the server.
    benchmark::RegisterBenchmark(("pg.SaveDuringRefresh/ruvo/" + std::to_string(rows)).c_str(),
                                 [rows](benchmark::State &state) { SaveDuringRefresh<true>(state, rows); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark(("pg.SaveDuringRefresh/nohistory/" + std::to_string(rows)).c_str(),
                                 [rows](benchmark::State &state) {
                                     SaveDuringRefresh<true, RefreshWithoutHistory>(state, rows);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark(("pg.SaveDuringRefresh/libpq/" + std::to_string(rows)).c_str(),
                                 [rows](benchmark::State &state) { SaveDuringRefresh<false>(state, rows); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

// Drops the sessions cached for both session types.
void ReleaseRefreshBenchmarks() {
    CurrentSession<RefreshSession>().reset();
    CurrentSession<RefreshWithoutHistory>().reset();
}
