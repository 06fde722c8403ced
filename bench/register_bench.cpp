/*
 * Benchmarks ruvo's data layer against direct sqlite3 calls, and Qt SQL for opening a listing, on
 * a generated register file. The operations are refreshing day counts, opening listings, locating,
 * editing, counting, reading officers' alerts and reading a grid window. Each operation has a ruvo
 * entry and a baseline entry in kOperations. Both run against one Session per row count, so both
 * routes touch the same file and rows. The sqlite3 side keeps its own ordered rowid list, taken
 * once, where ruvo uses its open listing.
 */
#include "register_bench.h"

#include "generated_register.h"
#include "register/register_file.h"
#include "ruvo_operations.h"
#include "sqlite_baseline.h"

#include "db/live_listing.h"
#include "db/query.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

// One generated register, reached both ways, with the ordered listing open on each.
struct Session : RuvoSession {
    // GeneratedRegister(rows) is called twice; both calls must give the same path so that ruvo and
    // SqliteBaseline open one file.
    explicit Session(int rows)
        : RuvoSession(rows, MakeRegisterDatabase(GeneratedRegister(rows))), path(GeneratedRegister(rows)),
          raw(path) {
        // Read once at construction. The operations here change qymc and gmts but never gmrq, so
        // this order stays that of the listing.
        sqlite3_stmt *stmt = raw.Statement("select rowid from dat order by gmrq");
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rawRowids.push_back(sqlite3_column_int64(stmt, 0));
    }

    QString path;
    SqliteBaseline raw;
    std::vector<qint64> rawRowids;
};

// The date's Value, as the integer the day-count statements bind.
qint64 Today() {
    return qint64(Date().Value);
}

// --- the day-count refresh with both counts

void RefreshSqlite(benchmark::State &state, Session &s) {
    for (auto _ : state) {
        // Writes every row, then counts rows past 55 and past 50: the same three steps RefreshRuvo
        // runs.
        sqlite3_stmt *refresh = s.raw.Statement("update dat set gmts=(gmrq-?)*-1");
        sqlite3_bind_int64(refresh, 1, Today());
        s.raw.Run(refresh);
        benchmark::DoNotOptimize(
            s.raw.Scalar(s.raw.Statement("select count(*) from (select qysh from dat where gmts>55)")));
        benchmark::DoNotOptimize(
            s.raw.Scalar(s.raw.Statement("select count(*) from (select qysh from dat where gmts>50)")));
    }
}

// The refresh as it was before it wrote only the rows whose count differs: every row, each
// start, the day's first or not.
void WholeRefreshSqlite(Session &s) {
    sqlite3_stmt *refresh = s.raw.Statement("update dat set gmts=(gmrq-?)*-1");
    sqlite3_bind_int64(refresh, 1, Today());
    s.raw.Run(refresh);
}

void FirstRefreshOfTheDaySqlite(benchmark::State &state, Session &s) {
    for (auto _ : state) {
        state.PauseTiming();
        // The ruvo scratch query ages the counts in this same file, so the timed update again has
        // stale counts to fix.
        MakeCountsYesterdays(s);
        state.ResumeTiming();
        WholeRefreshSqlite(s);
    }
}

void SecondRefreshOfTheDaySqlite(benchmark::State &state, Session &s) {
    // Nothing is reset between iterations: this statement rewrites every row even when the counts
    // are already current.
    for (auto _ : state)
        WholeRefreshSqlite(s);
}

// --- opening a listing

void OpenSqlite(benchmark::State &state, Session &s, const char *rowidStatement) {
    for (auto _ : state) {
        // A fresh vector each pass, so the time includes growing it while every rowid is read.
        std::vector<qint64> rowids;
        sqlite3_stmt *stmt = s.raw.Statement(rowidStatement);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rowids.push_back(sqlite3_column_int64(stmt, 0));
        benchmark::DoNotOptimize(rowids.data());
    }
}

void OpenQtSql(benchmark::State &state, Session &s, const char *rowidStatement) {
    // One named Qt connection per row count, opened on the session's file.
    const QString connection = QStringLiteral("bench-%1").arg(s.rows);
    {
        // The scope ends before removeDatabase, so this handle and its queries are gone when the
        // connection is removed, as Qt expects.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(s.path);
        db.open();
        for (auto _ : state) {
            std::vector<qint64> rowids;
            QSqlQuery query(db);
            // Forward only, so Qt need not keep the rows already read.
            query.setForwardOnly(true);
            query.exec(QString::fromLatin1(rowidStatement));
            while (query.next())
                rowids.push_back(query.value(0).toLongLong());
            benchmark::DoNotOptimize(rowids.data());
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

// --- Locate of the last row

void LocateSqlite(benchmark::State &state, Session &s) {
    // The tax number of the last row in ruvo's listing. It is held outside the loop because
    // SQLITE_STATIC lets sqlite use the bytes without copying them.
    const QByteArray sought = s.lastTaxNo.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = s.raw.Statement("select rowid from \"dat\" where \"qysh\"=?1 collate nocase");
        sqlite3_bind_text(stmt, 1, sought.constData(), int(sought.size()), SQLITE_STATIC);
        std::vector<qint64> matches;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            matches.push_back(sqlite3_column_int64(stmt, 0));
        // The same scan as the data layer's, over the baseline's own listing.
        const int position = db_detail::FirstPositionOf(s.rawRowids, std::move(matches));
        // A negative position means no match lay in the listing.
        if (position < 0) state.SkipWithError("not found");
        benchmark::DoNotOptimize(position);
    }
}

// --- editing and posting one row

void EditPostSqlite(benchmark::State &state, Session &s) {
    // Zero-based index rows/2-1 of the ordered listing; with 1000 rows, the 500th rowid.
    const qint64 rowid = s.rawRowids[size_t(s.rows / 2 - 1)];
    const QByteArray names[] = {kBenchNames[0].toUtf8(), kBenchNames[1].toUtf8()};
    int i = 0;
    for (auto _ : state) {
        // ++i & 1 picks names[1], names[0], names[1] and so on, so consecutive updates differ.
        const QByteArray &name = names[++i & 1];
        // The returning clause reads back the row's listed columns along with the write.
        sqlite3_stmt *stmt =
            s.raw.Statement("update \"dat\" set \"qymc\"=? where rowid=? "
                            "returning \"qysh\",\"qymc\",\"frxm\",\"lxdh\",\"gmrq\",\"gmts\",\"glry\"");
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, rowid);
        s.raw.Run(stmt);
    }
}

// --- CountTaxNo's four steps on the scratch query

void CountTaxNoSqlite(benchmark::State &state, Session &s) {
    // With 1000 rows this is generated row 333's tax number, which exactly one row must carry.
    const QByteArray taxNo = GeneratedTaxNo(s.rows / 3).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = s.raw.Statement("select count(*) from (select qysh from dat where qysh=?)");
        sqlite3_bind_text(stmt, 1, taxNo.constData(), int(taxNo.size()), SQLITE_STATIC);
        if (s.raw.Scalar(stmt) != 1) state.SkipWithError("tax number not counted once");
    }
}

// --- an officer's alerts, as they were read before the officer index: the name compared
// exactly (a trimmed comparison could use no index at all), the names by a scan

void OfficerCountsSqlite(benchmark::State &state, Session &s) {
    for (auto _ : state)
        for (const char *count : {"select count(*) from (select qysh from dat where gmts>55 and glry=?)",
                                  "select count(*) from (select qysh from dat where gmts>50 and glry=?)"}) {
            sqlite3_stmt *stmt = s.raw.Statement(count);
            // A length of -1 makes sqlite read kBenchOfficer up to its terminating nul.
            sqlite3_bind_text(stmt, 1, kBenchOfficer, -1, SQLITE_STATIC);
            if (s.raw.Scalar(stmt) <= 0) state.SkipWithError("the officer has no overdue row");
        }
}

void OfficerNamesSqlite(benchmark::State &state, Session &s) {
    for (auto _ : state) {
        sqlite3_stmt *stmt = s.raw.Statement("select distinct glry from dat where glry<>''");
        int found = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++found;
        // Reset so the next iteration steps the statement from its start.
        sqlite3_reset(stmt);
        if (found == 0) state.SkipWithError("no officer's name");
    }
}

// --- reading a screenful of rows, somewhere new each time, as a grid draws it

void ReadGridSqlite(benchmark::State &state, Session &s) {
    // Builds 32 placeholders, filled from consecutive positions of the baseline's listing.
    QByteArray sql = "select rowid,qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat where rowid in (?";
    for (int i = 1; i < 32; ++i)
        sql += ",?";
    sql += ")";
    int iteration = 0;
    for (auto _ : state) {
        const int start = WindowStart(++iteration, s.rows);
        sqlite3_stmt *stmt = s.raw.Statement(sql.constData());
        // Near the end fewer rowids are bound. Unbound placeholders are NULL in sqlite and match
        // no row.
        for (int i = 0; i < 32 && start + i < s.rows; ++i)
            sqlite3_bind_int64(stmt, i + 1, s.rawRowids[size_t(start + i)]);
        qsizetype characters = 0;
        // Columns 1 to 7 skip rowid. Each is decoded from UTF-8 into a QString and its length
        // summed, so the decoding cannot be optimised away.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int column = 1; column <= 7; ++column)
                characters +=
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                      sqlite3_column_bytes(stmt, column))
                        .size();
        benchmark::DoNotOptimize(characters);
    }
}

// The listings' own rowid statements, as the data layer runs them.
constexpr char kOrderedRowids[] = "select rowid from \"dat\" order by gmrq";
// Ordered by rowid: the listing without its gmrq order.
constexpr char kUnorderedRowids[] = "select rowid from \"dat\" order by rowid";
void OpenOrderedSqlite(benchmark::State &state, Session &s) {
    OpenSqlite(state, s, kOrderedRowids);
}
void OpenOrderedQtSql(benchmark::State &state, Session &s) {
    OpenQtSql(state, s, kOrderedRowids);
}
void OpenUnorderedSqlite(benchmark::State &state, Session &s) {
    OpenSqlite(state, s, kUnorderedRowids);
}

// Each name's second part is the route RatioReporter reads. Whole-table operations report in
// milliseconds, single-row ones in microseconds.
const Operation<Session> kOperations[] = {
    {"Refresh+counts/ruvo", Ruvo<RefreshRuvo>, benchmark::kMillisecond},
    {"Refresh+counts/sqlite3", RefreshSqlite, benchmark::kMillisecond},
    {"DayFirstRefresh/ruvo", Ruvo<FirstRefreshOfTheDayRuvo>, benchmark::kMillisecond},
    {"DayFirstRefresh/sqlite3", FirstRefreshOfTheDaySqlite, benchmark::kMillisecond},
    {"DaySecondRefresh/ruvo", Ruvo<SecondRefreshOfTheDayRuvo>, benchmark::kMillisecond},
    {"DaySecondRefresh/sqlite3", SecondRefreshOfTheDaySqlite, benchmark::kMillisecond},
    {"OpenOrdered/ruvo", Ruvo<OpenOrderedRuvo>, benchmark::kMillisecond},
    {"OpenOrdered/sqlite3", OpenOrderedSqlite, benchmark::kMillisecond},
    {"OpenOrdered/qtsql", OpenOrderedQtSql, benchmark::kMillisecond},
    {"OpenUnordered/ruvo", Ruvo<OpenUnorderedRuvo>, benchmark::kMillisecond},
    {"OpenUnordered/sqlite3", OpenUnorderedSqlite, benchmark::kMillisecond},
    {"LocateLast/ruvo", Ruvo<LocateRuvo>, benchmark::kMicrosecond},
    {"LocateLast/sqlite3", LocateSqlite, benchmark::kMicrosecond},
    {"EditPost/ruvo", Ruvo<EditPostRuvo>, benchmark::kMicrosecond},
    {"EditPost/sqlite3", EditPostSqlite, benchmark::kMicrosecond},
    {"CountTaxNo/ruvo", Ruvo<CountTaxNoRuvo>, benchmark::kMicrosecond},
    {"CountTaxNo/sqlite3", CountTaxNoSqlite, benchmark::kMicrosecond},
    {"OfficerCounts/ruvo", Ruvo<OfficerCountsRuvo>, benchmark::kMicrosecond},
    {"OfficerCounts/sqlite3", OfficerCountsSqlite, benchmark::kMicrosecond},
    {"OfficerNames/ruvo", Ruvo<OfficerNamesRuvo>, benchmark::kMicrosecond},
    {"OfficerNames/sqlite3", OfficerNamesSqlite, benchmark::kMicrosecond},
    {"ReadGrid25/ruvo", Ruvo<ReadGridRuvo>, benchmark::kMicrosecond},
    {"ReadGrid25/sqlite3", ReadGridSqlite, benchmark::kMicrosecond},
};

} // namespace

// For every size, passes ListingMemory's name with a factory for a fresh register database, the
// operations and the cached Session getter.
void RegisterRegisterBenchmarks(const std::initializer_list<int> &sizes) {
    RegisterOperations(
        "ListingMemory", [](int rows) { return MakeRegisterDatabase(GeneratedRegister(rows)); }, sizes,
        kOperations, SessionFor<Session>);
}

void ReleaseBenchmarkRegisters() {
    CurrentSession<Session>().reset();
}
