#include "register_bench.h"

#include "generated_register.h"
#include "register/register_file.h"
#include "register/statements.h"
#include "sqlite_baseline.h"

#include "db/live_listing.h"
#include "db/query.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString kListingColumns = QStringLiteral("qysh,qymc,frxm,lxdh,gmrq,gmts,glry");
constexpr int kGridRows = 25;

void SetStatement(TQuery &query, const char *sql) {
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(QString::fromLatin1(sql));
}

// One generated register, reached both ways, with the ordered listing open on each.
struct Session {
    explicit Session(int rows)
        : rows(rows), path(GeneratedRegister(rows)), database(MakeRegisterDatabase(path)), raw(path) {
        SetDefaultDatabase(database);
        listing.RequestLive = true;
        SetStatement(listing, kOrderedListing);
        listing.Open();
        listing.Last();
        lastTaxNo = listing.FieldByName(QStringLiteral("qysh"))->AsString();
        sqlite3_stmt *stmt = raw.Statement("select rowid from dat order by gmrq");
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rawRowids.push_back(sqlite3_column_int64(stmt, 0));
    }
    ~Session() {
        listing.Close();
        SetDefaultDatabase(nullptr);
    }

    int rows;
    QString path;
    std::shared_ptr<TDatabase> database;
    TQuery listing;
    TQuery scratch;
    SqliteBaseline raw;
    std::vector<qint64> rawRowids;
    QString lastTaxNo;
};

std::unique_ptr<Session> &CurrentSession() {
    static std::unique_ptr<Session> session;
    return session;
}

Session &SessionFor(int rows) {
    std::unique_ptr<Session> &session = CurrentSession();
    if (!session || session->rows != rows) {
        session.reset();
        session = std::make_unique<Session>(rows);
    }
    return *session;
}

qint64 Today() {
    return qint64(Date().Value);
}

// --- the day-count refresh with both counts

void RefreshRuvo(benchmark::State &state, Session &s) {
    for (auto _ : state) {
        SetStatement(s.scratch, kDayCountRefresh);
        s.scratch.Params[0].SetAsDate(Date());
        s.scratch.ExecSQL();
        SetStatement(s.scratch, kOver55Count);
        s.scratch.Open();
        benchmark::DoNotOptimize(s.scratch.RecordCount());
        SetStatement(s.scratch, kOver50Count);
        s.scratch.Open();
        benchmark::DoNotOptimize(s.scratch.RecordCount());
    }
}

void RefreshSqlite(benchmark::State &state, Session &s) {
    for (auto _ : state) {
        sqlite3_stmt *refresh = s.raw.Statement("update dat set gmts=(gmrq-?)*-1");
        sqlite3_bind_int64(refresh, 1, Today());
        s.raw.Run(refresh);
        benchmark::DoNotOptimize(
            s.raw.Scalar(s.raw.Statement("select count(*) from (select qysh from dat where gmts>55)")));
        benchmark::DoNotOptimize(
            s.raw.Scalar(s.raw.Statement("select count(*) from (select qysh from dat where gmts>50)")));
    }
}

// --- opening a listing

void OpenRuvo(benchmark::State &state, const char *statement) {
    TQuery query;
    query.RequestLive = true;
    for (auto _ : state) {
        SetStatement(query, statement);
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}

void OpenSqlite(benchmark::State &state, Session &s, const char *rowidStatement) {
    for (auto _ : state) {
        std::vector<qint64> rowids;
        sqlite3_stmt *stmt = s.raw.Statement(rowidStatement);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rowids.push_back(sqlite3_column_int64(stmt, 0));
        benchmark::DoNotOptimize(rowids.data());
    }
}

void OpenQtSql(benchmark::State &state, Session &s, const char *rowidStatement) {
    const QString connection = QStringLiteral("bench-%1").arg(s.rows);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(s.path);
        db.open();
        for (auto _ : state) {
            std::vector<qint64> rowids;
            QSqlQuery query(db);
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

void LocateRuvo(benchmark::State &state, Session &s) {
    TLocateOptions options;
    options << loCaseInsensitive;
    for (auto _ : state) {
        if (!s.listing.Locate(QStringLiteral("qysh"), s.lastTaxNo, options)) state.SkipWithError("not found");
    }
}

void LocateSqlite(benchmark::State &state, Session &s) {
    const QByteArray sought = s.lastTaxNo.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = s.raw.Statement("select rowid from \"dat\" where \"qysh\"=?1 collate nocase");
        sqlite3_bind_text(stmt, 1, sought.constData(), int(sought.size()), SQLITE_STATIC);
        std::vector<qint64> matches;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            matches.push_back(sqlite3_column_int64(stmt, 0));
        // The same scan as the data layer's, over the baseline's own listing.
        const int position = db_detail::FirstPositionOf(s.rawRowids, std::move(matches));
        if (position < 0) state.SkipWithError("not found");
        benchmark::DoNotOptimize(position);
    }
}

// --- editing and posting one row

const QString kNames[] = {QStringLiteral("北京华信商贸有限公司"), QStringLiteral("上海恒达科技有限公司")};

void EditPostRuvo(benchmark::State &state, Session &s) {
    s.listing.SetRecNo(s.rows / 2);
    int i = 0;
    for (auto _ : state) {
        s.listing.Edit();
        s.listing.FieldValues[QStringLiteral("qymc")] = kNames[++i & 1];
        s.listing.Post();
    }
}

void EditPostSqlite(benchmark::State &state, Session &s) {
    const qint64 rowid = s.rawRowids[size_t(s.rows / 2 - 1)];
    const QByteArray names[] = {kNames[0].toUtf8(), kNames[1].toUtf8()};
    int i = 0;
    for (auto _ : state) {
        const QByteArray &name = names[++i & 1];
        sqlite3_stmt *stmt = s.raw.Statement("update \"dat\" set \"qymc\"=? where rowid=?");
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, rowid);
        s.raw.Run(stmt);
    }
}

// --- CountTaxNo's four steps on the scratch query

void CountTaxNoRuvo(benchmark::State &state, Session &s) {
    const QString taxNo = GeneratedTaxNo(s.rows / 3);
    for (auto _ : state) {
        s.scratch.Close();
        s.scratch.SQL->Clear();
        s.scratch.SQL->Add(QString::fromLatin1(kDuplicateCount));
        s.scratch.Params[0].SetAsString(taxNo);
        s.scratch.Open();
        if (s.scratch.RecordCount() != 1) state.SkipWithError("tax number not counted once");
    }
}

void CountTaxNoSqlite(benchmark::State &state, Session &s) {
    const QByteArray taxNo = GeneratedTaxNo(s.rows / 3).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = s.raw.Statement("select count(*) from (select qysh from dat where qysh=?)");
        sqlite3_bind_text(stmt, 1, taxNo.constData(), int(taxNo.size()), SQLITE_STATIC);
        if (s.raw.Scalar(stmt) != 1) state.SkipWithError("tax number not counted once");
    }
}

// --- reading a screenful of rows, somewhere new each time, as a grid draws it

int WindowStart(int iteration, int rows) {
    return int((qint64(iteration) * 7919 * kGridRows) % (rows - kGridRows));
}

void ReadGridRuvo(benchmark::State &state, Session &s) {
    int iteration = 0;
    for (auto _ : state) {
        const int start = WindowStart(++iteration, s.rows);
        qsizetype characters = 0;
        for (int row = start; row < start + kGridRows; ++row) {
            TDataSet::ActiveRecordScope scope(&s.listing, row);
            for (int column = 0; column < s.listing.FieldCount(); ++column)
                characters += s.listing.Fields(column)->AsString().size();
        }
        benchmark::DoNotOptimize(characters);
    }
}

void ReadGridSqlite(benchmark::State &state, Session &s) {
    QByteArray sql = "select rowid,qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat where rowid in (?";
    for (int i = 1; i < 32; ++i)
        sql += ",?";
    sql += ")";
    int iteration = 0;
    for (auto _ : state) {
        const int start = WindowStart(++iteration, s.rows);
        sqlite3_stmt *stmt = s.raw.Statement(sql.constData());
        for (int i = 0; i < 32 && start + i < s.rows; ++i)
            sqlite3_bind_int64(stmt, i + 1, s.rawRowids[size_t(start + i)]);
        qsizetype characters = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int column = 1; column <= 7; ++column)
                characters +=
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                      sqlite3_column_bytes(stmt, column))
                        .size();
        benchmark::DoNotOptimize(characters);
    }
}

// --- memory of an open listing

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Heap in use, the large blocks malloc maps on their own included.
double HeapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void ListingMemory(benchmark::State &state, int rows) {
    const QString path = GeneratedRegister(rows);
    SetDefaultDatabase(MakeRegisterDatabase(path));
    double rss = 0, heap = 0;
    for (auto _ : state) {
        TQuery listing;
        listing.RequestLive = true;
        SetStatement(listing, kOrderedListing);
        const double rssBefore = ResidentMegabytes(), heapBefore = HeapMegabytes();
        listing.Open();
        for (int row = 0; row < kGridRows; ++row) {
            TDataSet::ActiveRecordScope scope(&listing, row);
            benchmark::DoNotOptimize(listing.Fields(1)->AsString());
        }
        rss = ResidentMegabytes() - rssBefore;
        heap = HeapMegabytes() - heapBefore;
    }
    SetDefaultDatabase(nullptr);
    state.counters["rss_delta_MB"] = rss;
    state.counters["heap_delta_MB"] = heap;
}

void OpenOrderedRuvo(benchmark::State &state, Session &) {
    OpenRuvo(state, kOrderedListing);
}
void OpenUnorderedRuvo(benchmark::State &state, Session &) {
    OpenRuvo(state, kUnorderedListing);
}
// The listings' own rowid statements, as the data layer runs them.
constexpr char kOrderedRowids[] = "select rowid from \"dat\" order by gmrq";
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

struct Operation {
    const char *name; // "<operation>/<route>"
    void (*run)(benchmark::State &, Session &);
    benchmark::TimeUnit unit;
};

const Operation kOperations[] = {
    {"Refresh+counts/ruvo", RefreshRuvo, benchmark::kMillisecond},
    {"Refresh+counts/sqlite3", RefreshSqlite, benchmark::kMillisecond},
    {"OpenOrdered/ruvo", OpenOrderedRuvo, benchmark::kMillisecond},
    {"OpenOrdered/sqlite3", OpenOrderedSqlite, benchmark::kMillisecond},
    {"OpenOrdered/qtsql", OpenOrderedQtSql, benchmark::kMillisecond},
    {"OpenUnordered/ruvo", OpenUnorderedRuvo, benchmark::kMillisecond},
    {"OpenUnordered/sqlite3", OpenUnorderedSqlite, benchmark::kMillisecond},
    {"LocateLast/ruvo", LocateRuvo, benchmark::kMicrosecond},
    {"LocateLast/sqlite3", LocateSqlite, benchmark::kMicrosecond},
    {"EditPost/ruvo", EditPostRuvo, benchmark::kMicrosecond},
    {"EditPost/sqlite3", EditPostSqlite, benchmark::kMicrosecond},
    {"CountTaxNo/ruvo", CountTaxNoRuvo, benchmark::kMicrosecond},
    {"CountTaxNo/sqlite3", CountTaxNoSqlite, benchmark::kMicrosecond},
    {"ReadGrid25/ruvo", ReadGridRuvo, benchmark::kMicrosecond},
    {"ReadGrid25/sqlite3", ReadGridSqlite, benchmark::kMicrosecond},
};

} // namespace

void RegisterRegisterBenchmarks(const std::initializer_list<int> &sizes) {
    // First, while the process has touched little memory.
    const int largest = std::max(sizes);
    benchmark::RegisterBenchmark(("ListingMemory/ruvo/" + std::to_string(largest)).c_str(),
                                 [largest](benchmark::State &state) { ListingMemory(state, largest); })
        ->Iterations(1)
        ->Repetitions(1) // a second opening would reuse the memory the first freed
        ->Unit(benchmark::kMillisecond);
    for (int rows : sizes)
        for (const Operation &op : kOperations)
            benchmark::RegisterBenchmark(
                (std::string(op.name) + "/" + std::to_string(rows)).c_str(),
                [rows, run = op.run](benchmark::State &state) { run(state, SessionFor(rows)); })
                ->Unit(op.unit)
                ->UseRealTime();
}

void ReleaseBenchmarkRegisters() {
    CurrentSession().reset();
}
