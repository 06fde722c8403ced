/*
 * Times each register operation twice against the same PostgreSQL database: once through the data
 * layer, via the Ruvo<> wrappers, and once as hand-written libpq statements through LibpqBaseline.
 * A ServerSession holds both routes on one generated register. SessionFor keeps only the latest
 * size alive, so all operations at one size share that pair of connections until the next size
 * replaces it. The libpq functions reuse the session's rawIds, read once in the listing's order,
 * so the positions they compute match the data layer's. A separate pair of benchmarks times a
 * change notice travelling between two connections, and ReleaseServerBenchmarks drops the kept
 * session before the server is stopped.
 */
#include "server_bench.h"

#include "generated_register.h"
#include "libpq_baseline.h"
#include "register/server_schema.h"
#include "ruvo_operations.h"
#include "server_register.h"

#include "db/live_listing.h"

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>

namespace {

// The statements the server engine sends for the data layer's work, as the baseline runs them.
constexpr char kOrderedIds[] = "select id from \"dat\" order by gmrq nulls first,id nulls first";
constexpr char kUnorderedIds[] = "select id from \"dat\" order by id nulls first";
// $1 is today's date, and (gmrq-$1)*-1 is today minus gmrq: a row dated ten days back gets gmts
// 10, and a null gmrq leaves gmts null.
constexpr char kRefresh[] = "update dat set gmts=(gmrq-$1)*-1";
constexpr char kOver55[] = "select count(*) from (select qysh from dat where gmts>55) as s";
constexpr char kOver50[] = "select count(*) from (select qysh from dat where gmts>50) as s";
constexpr char kLocate[] = "select id from \"dat\" where lower(\"qysh\")=lower($1)";
constexpr char kEdit[] = "update \"dat\" set \"qymc\"=$1 where id=$2 "
                         "returning \"qysh\",\"qymc\",\"frxm\",\"lxdh\",\"gmrq\",\"gmts\",\"glry\"";
constexpr char kCount[] = "select count(*) from (select qysh from dat where qysh=$1) as s";
constexpr int kChunk = 32; // rows the listing reads at once

// One generated register on the server, reached both ways, the ordered listing open on each.
struct ServerSession : RuvoSession {
    // GeneratedServerRegister caches its connection string per size, so both calls here name the
    // same loaded database and the two routes see the same rows.
    explicit ServerSession(int rows)
        : RuvoSession(rows, MakeServerRegisterDatabase(GeneratedServerRegister(rows))),
          raw(GeneratedServerRegister(rows)) {
        // Read in kOrderedIds order, the same order as the ordered listing, so an index into
        // rawIds is a listing position: rawIds[0] is the listing's first row.
        for (long long id : raw.Numbers(kOrderedIds))
            rawIds.push_back(id);
    }
    LibpqBaseline raw;
    std::vector<qint64> rawIds;
};

// Passed as $1 to kRefresh in ISO form, so the server can read it as a date.
QByteArray Today() {
    return Date().ToDate().toString(Qt::ISODate).toLatin1();
}

void RefreshLibpq(benchmark::State &state, ServerSession &s) {
    for (auto _ : state) {
        // Each iteration matches the data-layer refresh it is set beside: it rewrites every row's
        // count, then takes both threshold counts.
        LibpqBaseline::Clear(s.raw.Run(kRefresh, {Today()}));
        benchmark::DoNotOptimize(s.raw.Scalar(kOver55));
        benchmark::DoNotOptimize(s.raw.Scalar(kOver50));
    }
}

// The refresh as it was before it wrote only the rows whose count differs.
void FirstRefreshOfTheDayLibpq(benchmark::State &state, ServerSession &s) {
    for (auto _ : state) {
        // MakeCountsYesterdays works through the session's data-layer side; pausing keeps that
        // setup out of the time, so only an update that finds every dated count stale is measured.
        state.PauseTiming();
        MakeCountsYesterdays(s);
        state.ResumeTiming();
        LibpqBaseline::Clear(s.raw.Run(kRefresh, {Today()}));
    }
}

void SecondRefreshOfTheDayLibpq(benchmark::State &state, ServerSession &s) {
    // After the first iteration every count already holds today's value, so each later update
    // writes values that do not change.
    for (auto _ : state)
        LibpqBaseline::Clear(s.raw.Run(kRefresh, {Today()}));
}

void OpenLibpq(benchmark::State &state, ServerSession &s, const char *idStatement) {
    // Only the id list is fetched, which is what each listing opens with; passing .data() to
    // DoNotOptimize keeps the call from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(s.raw.Numbers(idStatement).data());
}

void OpenOrderedLibpq(benchmark::State &state, ServerSession &s) {
    OpenLibpq(state, s, kOrderedIds);
}

void OpenUnorderedLibpq(benchmark::State &state, ServerSession &s) {
    OpenLibpq(state, s, kUnorderedIds);
}

void LocateLibpq(benchmark::State &state, ServerSession &s) {
    // The last row's key; kLocate lowers both sides, so letter case never decides a match.
    const QByteArray sought = s.lastTaxNo.toUtf8();
    for (auto _ : state) {
        std::vector<qint64> matches;
        for (long long id : s.raw.Numbers(kLocate, {sought}))
            matches.push_back(id);
        // The same scan as the data layer's, over the baseline's own listing.
        const int position = db_detail::FirstPositionOf(s.rawIds, std::move(matches));
        // A negative position means none of the matches is in rawIds; the run is flagged rather
        // than timing a miss.
        if (position < 0) state.SkipWithError("not found");
        benchmark::DoNotOptimize(position);
    }
}

void EditPostLibpq(benchmark::State &state, ServerSession &s) {
    // The middle of the listing: with 10000 rows this is rawIds[4999].
    const QByteArray id = QByteArray::number(s.rawIds[size_t(s.rows / 2 - 1)]);
    const QByteArray names[] = {kBenchNames[0].toUtf8(), kBenchNames[1].toUtf8()};
    int i = 0;
    // ++i & 1 alternates the value, so every update changes the row: the first iteration writes
    // names[1], the second names[0]. The RETURNING list makes the server send the saved row back.
    for (auto _ : state)
        LibpqBaseline::Clear(s.raw.Run(kEdit, {names[++i & 1], id}));
}

void CountTaxNoLibpq(benchmark::State &state, ServerSession &s) {
    // GeneratedTaxNo(rows / 3) names an existing generated row, row 3333 of 10000; any count other
    // than exactly 1 flags the run.
    const QByteArray taxNo = GeneratedTaxNo(s.rows / 3).toUtf8();
    for (auto _ : state)
        if (s.raw.Scalar(kCount, {taxNo}) != 1) state.SkipWithError("tax number not counted once");
}

void ReadGridLibpq(benchmark::State &state, ServerSession &s) {
    QByteArray sql = "select id,\"qysh\",\"qymc\",\"frxm\",\"lxdh\",\"gmrq\",\"gmts\",\"glry\" from \"dat\" "
                     "where id in ($1";
    // The statement is built once, outside the timing, with kChunk placeholders, $1 through $32.
    for (int i = 2; i <= kChunk; ++i)
        sql += ",$" + QByteArray::number(i);
    sql += ")";
    int iteration = 0;
    for (auto _ : state) {
        const int start = WindowStart(++iteration, s.rows);
        std::vector<QByteArray> ids;
        // Positions past the last row get an empty parameter, so the statement always receives
        // exactly kChunk values.
        for (int i = 0; i < kChunk; ++i)
            ids.push_back(start + i < s.rows ? QByteArray::number(s.rawIds[size_t(start + i)])
                                             : QByteArray());
        PGresult *result = s.raw.Run(sql.constData(), ids);
        qsizetype characters = 0;
        // Columns 1 to 7 skip the id and decode each field from UTF-8, so the time includes
        // turning bytes into text; summing the lengths keeps that decoding from being optimised
        // away.
        for (int row = 0; row < PQntuples(result); ++row)
            for (int column = 1; column <= 7; ++column)
                characters +=
                    QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column))
                        .size();
        LibpqBaseline::Clear(result);
        benchmark::DoNotOptimize(characters);
    }
}

// --- a change notice from one connection reaching another

// The data layer: one register connection listens, another saves a row; timed until the
// listener's callback has run from the event loop.
void NotifyRuvo(benchmark::State &state, int rows) {
    const QString connection = GeneratedServerRegister(rows);
    auto listener = MakeServerRegisterDatabase(connection);
    auto writer = MakeServerRegisterDatabase(connection);
    int heard = 0;
    // The listener is connected and subscribed before the loop begins, so the first write's notice
    // already has someone listening.
    listener->Connect();
    listener->Listen(QString::fromLatin1(kRegisterChannel),
                     [&heard](const std::vector<qint64> &) { ++heard; });
    for (auto _ : state) {
        const int before = heard;
        // The update stores row 1's own value; the iteration ends only once the listener's
        // callback has counted one more notice.
        writer->ExecDirect(QStringLiteral("update dat set glry=glry where id=1"));
        while (heard == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void NotifyLibpq(benchmark::State &state, int rows) {
    LibpqBaseline listener(GeneratedServerRegister(rows)), writer(GeneratedServerRegister(rows));
    PGconn *conn = listener.Connection();
    // Subscribes the listener's raw connection to the channel the notice is sent on.
    PQclear(PQexec(conn, "listen ruvo_dat"));
    for (auto _ : state) {
        LibpqBaseline::Clear(writer.Run("update dat set glry=glry where id=1"));
        bool heard = false;
        while (!heard) {
            pollfd socket{PQsocket(conn), POLLIN, 0};
            // A timeout of -1 blocks until the socket has data; PQconsumeInput reads it, and the
            // inner loop drains and frees every queued notice before checking again.
            poll(&socket, 1, -1);
            PQconsumeInput(conn);
            while (PGnotify *notice = PQnotifies(conn)) {
                heard = true;
                PQfreemem(notice);
            }
        }
    }
}

// Each operation appears as a ruvo/libpq pair; bulk writes and listing openings report in
// milliseconds, single-row work in microseconds.
const Operation<ServerSession> kOperations[] = {
    {"pg.Refresh+counts/ruvo", Ruvo<RefreshRuvo>, benchmark::kMillisecond},
    {"pg.Refresh+counts/libpq", RefreshLibpq, benchmark::kMillisecond},
    {"pg.DayFirstRefresh/ruvo", Ruvo<FirstRefreshOfTheDayRuvo>, benchmark::kMillisecond},
    {"pg.DayFirstRefresh/libpq", FirstRefreshOfTheDayLibpq, benchmark::kMillisecond},
    {"pg.DaySecondRefresh/ruvo", Ruvo<SecondRefreshOfTheDayRuvo>, benchmark::kMillisecond},
    {"pg.DaySecondRefresh/libpq", SecondRefreshOfTheDayLibpq, benchmark::kMillisecond},
    {"pg.OpenOrdered/ruvo", Ruvo<OpenOrderedRuvo>, benchmark::kMillisecond},
    {"pg.OpenOrdered/libpq", OpenOrderedLibpq, benchmark::kMillisecond},
    {"pg.OpenUnordered/ruvo", Ruvo<OpenUnorderedRuvo>, benchmark::kMillisecond},
    {"pg.OpenUnordered/libpq", OpenUnorderedLibpq, benchmark::kMillisecond},
    {"pg.LocateLast/ruvo", Ruvo<LocateRuvo>, benchmark::kMicrosecond},
    {"pg.LocateLast/libpq", LocateLibpq, benchmark::kMicrosecond},
    {"pg.EditPost/ruvo", Ruvo<EditPostRuvo>, benchmark::kMicrosecond},
    {"pg.EditPost/libpq", EditPostLibpq, benchmark::kMicrosecond},
    {"pg.CountTaxNo/ruvo", Ruvo<CountTaxNoRuvo>, benchmark::kMicrosecond},
    {"pg.CountTaxNo/libpq", CountTaxNoLibpq, benchmark::kMicrosecond},
    {"pg.ReadGrid25/ruvo", Ruvo<ReadGridRuvo>, benchmark::kMicrosecond},
    {"pg.ReadGrid25/libpq", ReadGridLibpq, benchmark::kMicrosecond},
};

} // namespace

void RegisterServerBenchmarks(const std::initializer_list<int> &sizes) {
    RegisterOperations(
        "pg.ListingMemory",
        [](int rows) { return MakeServerRegisterDatabase(GeneratedServerRegister(rows)); }, sizes,
        kOperations, SessionFor<ServerSession>);
    // The notice is timed only at the smallest size; with main's sizes that is 10000 rows.
    const int smallest = std::min(sizes);
    const std::pair<const char *, void (*)(benchmark::State &, int)> notices[] = {{"ruvo", NotifyRuvo},
                                                                                  {"libpq", NotifyLibpq}};
    for (const auto &[route, run] : notices)
        benchmark::RegisterBenchmark(
            ("pg.Notify/" + std::string(route) + "/" + std::to_string(smallest)).c_str(),
            [smallest, run = run](benchmark::State &state) { run(state, smallest); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
}

void ReleaseServerBenchmarks() {
    // Drops the kept session; main calls this before StopBenchServer.
    CurrentSession<ServerSession>().reset();
}
