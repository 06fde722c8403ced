#include "office_bench.h"

#include "libpq_baseline.h"
#include "register/server_schema.h"
#include "register/statements.h"
#include "ruvo_operations.h"
#include "server_register.h"

#include "db/query.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Five of the generated register's officers, as the idle listeners of an office.
const char *const kListeners[] = {"王伟", "李芳", "张娜", "刘秀英", "陈敏"};
constexpr char kListenerOption[] = "--office-listener";

// An idle officer: a connection of their own, the ordered listing open, the level (theirs, or
// the whole register's without a name) counted on each change another officer's program
// announces.
struct IdleOfficer {
    IdleOfficer(const QString &connection, const QString &officer)
        // Without the register's check at connecting, which would build a missing index again.
        : database(TDatabase::Server(connection)), officer(officer) {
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
        const bool own = !officer.isEmpty();
        for (const char *count :
             {own ? kOfficerOver55Count : kOver55Count, own ? kOfficerOver50Count : kOver50Count}) {
            SetStatement(scratch, count);
            if (own) scratch.Params[0].SetAsString(officer);
            scratch.Open();
            benchmark::DoNotOptimize(scratch.RecordCount());
        }
    }

    std::shared_ptr<TDatabase> database;
    QString officer;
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
    IdleOfficer officer(connection, QString::fromUtf8(kListeners[0]));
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

// An idle officer on a machine of their own, as a process of its own: "ready" once the listing
// is open, then "shown <key> <ms since the epoch>" for each row a notice brought once the
// listing and the level show it; when standard input closes, "cpu <seconds> <seconds>" (the
// processor's and the clock's since "ready") and the end.
int RunListener(const QString &connection, const QString &officer) {
    IdleOfficer idle(connection, officer);
    QTextStream out(stdout);
    idle.database->Listen(QString::fromLatin1(kRegisterChannel), [&](const std::vector<qint64> &keys) {
        idle.Follow(true);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const qint64 key : keys)
            out << "shown " << key << ' ' << now << '\n';
        out.flush();
    });
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuSeconds();
    out << "ready\n";
    out.flush();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
    });
    QCoreApplication::exec();
    out << "cpu " << CpuSeconds() - cpuBefore << ' ' << clock.elapsed() / 1000.0 << '\n';
    out.flush();
    return 0;
}

// The listeners of an office, each a process of its own.
class Listeners {
  public:
    Listeners(const QString &connection, std::map<qint64, qint64> &savedAt, std::vector<double> &latencies)
        : savedAt_(savedAt), latencies_(latencies) {
        for (const char *name : kListeners) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(),
                           {QString::fromLatin1(kListenerOption), connection, QString::fromUtf8(name)});
            processes_.push_back(std::move(process));
        }
        for (auto &process : processes_) {
            while (!process->canReadLine())
                if (!process->waitForReadyRead(300000))
                    throw std::runtime_error("a listener never got ready");
            process->readLine();
            QObject::connect(process.get(), &QProcess::readyReadStandardOutput,
                             [this, p = process.get()] { Read(*p); });
        }
    }
    // Ends them; the share of a core each took while listening, the largest.
    double End() {
        double most = 0;
        for (auto &process : processes_) {
            process->closeWriteChannel();
            process->waitForFinished(60000);
            Read(*process);
            most = std::max(most, cpuShare_[process.get()]);
        }
        return most;
    }

  private:
    void Read(QProcess &process) {
        while (process.canReadLine()) {
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.value(0) == "shown" && words.size() == 3) {
                if (const auto it = savedAt_.find(words[1].toLongLong()); it != savedAt_.end())
                    latencies_.push_back(double(words[2].toLongLong() - it->second));
            } else if (words.value(0) == "cpu" && words.size() == 3) {
                cpuShare_[&process] = words[1].toDouble() / std::max(words[2].toDouble(), 1e-3);
            }
        }
    }

    std::map<qint64, qint64> &savedAt_;
    std::vector<double> &latencies_;
    std::vector<std::unique_ptr<QProcess>> processes_;
    std::map<QProcess *, double> cpuShare_;
};

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The officer index taken away for a run, as a register made before it was (the baseline);
// built again afterwards.
class WithoutOfficerIndex {
  public:
    explicit WithoutOfficerIndex(const QString &connection) : server_(connection) {
        LibpqBaseline::Clear(server_.Run("drop index dat_officer"));
    }
    ~WithoutOfficerIndex() { LibpqBaseline::Clear(server_.Run(kOfficerIndex)); }

  private:
    LibpqBaseline server_;
};

// An office at work: colleagues on connections of their own saving now and then, idle officers,
// each in a process of their own as on machines of their own, following every save. The
// seconds come from RUVO_OFFICE_SECONDS (a minute unless given).
void OfficeDay(benchmark::State &state, int rows, bool officerIndex) {
    constexpr int kColleagues = 30, kSavesPerSecond = 2;
    const int seconds = qEnvironmentVariableIsSet("RUVO_OFFICE_SECONDS")
                            ? qEnvironmentVariableIntValue("RUVO_OFFICE_SECONDS")
                            : 60;
    const QString connection = GeneratedServerRegister(rows);
    std::optional<WithoutOfficerIndex> baseline;
    if (!officerIndex) baseline.emplace(connection);
    std::vector<std::unique_ptr<LibpqBaseline>> colleagues;
    for (int c = 0; c < kColleagues; ++c)
        colleagues.push_back(std::make_unique<LibpqBaseline>(connection));

    std::map<qint64, qint64> savedAt; // row key → when its save was sent (ms since the epoch)
    std::vector<double> latencies;
    for (auto _ : state) {
        Listeners listeners(connection, savedAt, latencies);
        QTimer saves;
        int next = 0;
        QObject::connect(&saves, &QTimer::timeout, [&] {
            const qint64 key = 1 + QRandomGenerator::global()->bounded(rows);
            savedAt[key] = QDateTime::currentMSecsSinceEpoch();
            const QByteArray days = QByteArray::number(QRandomGenerator::global()->bounded(70));
            const QByteArray id = QByteArray::number(key);
            // Sent without waiting: a colleague saves on a machine of their own.
            PGconn *conn = colleagues[size_t(next++ % kColleagues)]->Connection();
            while (PGresult *earlier = PQgetResult(conn))
                PQclear(earlier);
            const char *values[] = {days.constData(), id.constData()};
            PQsendQueryParams(conn,
                              "update dat set gmrq = current_date - $1::int, gmts = $1::int where id = $2", 2,
                              nullptr, values, nullptr, nullptr, 0);
        });
        saves.start(1000 / kSavesPerSecond);
        RunEventsFor(seconds * 1000);
        saves.stop();
        RunEventsFor(3000); // the last saves' notices
        const double cpuShare = listeners.End();
        std::sort(latencies.begin(), latencies.end());
        state.counters["saves"] = double(savedAt.size());
        state.counters["shown"] = double(latencies.size()); // every save on every listener's screen
        state.counters["listeners"] = double(std::size(kListeners));
        state.counters["latency_median_ms"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];
        state.counters["latency_worst_ms"] = latencies.empty() ? -1 : latencies.back();
        state.counters["cpu_per_listener_%"] = 100.0 * cpuShare; // the busiest listener's
    }
}

} // namespace

int RunOfficeListenerIfAsked(int argc, char **argv) {
    if (argc != 4 || QByteArray(argv[1]) != kListenerOption) return -1;
    return RunListener(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
}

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
                                 [rows](benchmark::State &state) { OfficeDay(state, rows, true); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("pg.OfficeDay/without_officer_index" + size).c_str(),
                                 [rows](benchmark::State &state) { OfficeDay(state, rows, false); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
}
