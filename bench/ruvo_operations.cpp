/*
 * Supplies the ruvo side of the benchmarks: a RuvoSession holding the register's database, an open
 * live ordered listing and a scratch query, plus one benchmark body per operation. The session
 * makes its database the default, so queries made without one, as in OpenRuvo, reach it. Its
 * destructor clears that default, so one session should be alive at a time, and it should outlive
 * those queries. Memory is read from /proc/self/statm and mallinfo2.
 */
#include "ruvo_operations.h"

#include "db/bulk_statement.h"
#include "db/stepped_update.h"

#include "generated_register.h"
#include "register/statements.h"

#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <unistd.h>

const QString kBenchNames[2] = {QStringLiteral("北京华信商贸有限公司"),
                                QStringLiteral("上海恒达科技有限公司")};

RuvoSession::RuvoSession(int rows, std::shared_ptr<TDatabase> database)
    : rows(rows), database(std::move(database)) {
    // Set before the listing opens, since the listing is given no database of its own.
    SetDefaultDatabase(this->database);
    listing.RequestLive = true;
    SetStatement(listing, kOrderedListing);
    listing.Open();
    // Last moves to the final row, whose tax number LocateRuvo then seeks.
    listing.Last();
    lastTaxNo = listing.FieldByName(QStringLiteral("qysh"))->AsString();
}

RuvoSession::~RuvoSession() {
    // Both queries close before the default database is cleared.
    listing.Close();
    scratch.Close();
    SetDefaultDatabase(nullptr);
}

void SetStatement(TQuery &query, const char *sql) {
    // Closed first, so the SQL is replaced on an inactive query.
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(QString::fromLatin1(sql));
}

int WindowStart(int iteration, int rows) {
    // The result lies in 0..rows-kGridRows-1, so a window of kGridRows rows stays inside the
    // register. The 7919 stride moves it each iteration, and qint64 keeps the product from
    // overflowing int.
    return int((qint64(iteration) * 7919 * kGridRows) % (rows - kGridRows));
}

void RefreshRuvo(benchmark::State &state, RuvoSession &s) {
    for (auto _ : state) {
        SetStatement(s.scratch, kDayCountRefresh);
        // Param 0 is the date the day counts are measured from.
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

void MakeCountsYesterdays(RuvoSession &s) {
    // The same statement as the server benchmark's kYesterdays: every dated count is made one day
    // stale.
    SetStatement(s.scratch, "update dat set gmts=gmts-1 where gmrq is not null");
    s.scratch.ExecSQL();
}

namespace {

// As a start runs it: in steps by key on a server, in one statement on a file.
void RefreshAlone(RuvoSession &s) {
    TSteppedUpdate refresh(*s.database, QString::fromLatin1(kDayCountRefresh),
                           QString::fromLatin1(kDayCountKeys), QString::fromLatin1(kDayCountRefreshStep),
                           {Date()});
    // When RunAlone reports that another refresh ran, the run ends with an exception.
    if (!refresh.RunAlone()) throw std::runtime_error("another refresh ran");
}

} // namespace

void FirstRefreshOfTheDayRuvo(benchmark::State &state, RuvoSession &s) {
    for (auto _ : state) {
        state.PauseTiming();
        MakeCountsYesterdays(s);
        state.ResumeTiming();
        RefreshAlone(s);
    }
}

void SecondRefreshOfTheDayRuvo(benchmark::State &state, RuvoSession &s) {
    // Untimed. After it the counts are current, so each timed refresh finds nothing to rewrite.
    RefreshAlone(s); // the day's first
    for (auto _ : state)
        RefreshAlone(s);
}

namespace {

void OpenRuvo(benchmark::State &state, const char *statement) {
    // Made without a database, so it opens on the session's default.
    TQuery query;
    query.RequestLive = true;
    for (auto _ : state) {
        SetStatement(query, statement);
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    // statm's second field counts resident pages; multiplied by the page size it gives bytes.
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Heap in use, the large blocks malloc maps on their own included.
double HeapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

} // namespace

void OpenOrderedRuvo(benchmark::State &state, RuvoSession &) {
    OpenRuvo(state, kOrderedListing);
}

void OpenUnorderedRuvo(benchmark::State &state, RuvoSession &) {
    OpenRuvo(state, kUnorderedListing);
}

void LocateRuvo(benchmark::State &state, RuvoSession &s) {
    TLocateOptions options;
    // Case-insensitive, matching the nocase comparison on the sqlite3 side.
    options << loCaseInsensitive;
    for (auto _ : state) {
        if (!s.listing.Locate(QStringLiteral("qysh"), s.lastTaxNo, options)) state.SkipWithError("not found");
    }
}

void EditPostRuvo(benchmark::State &state, RuvoSession &s) {
    // The same row is edited on every iteration; the sqlite3 side uses zero-based index rows/2-1.
    s.listing.SetRecNo(s.rows / 2);
    int i = 0;
    for (auto _ : state) {
        s.listing.Edit();
        // Names alternate, so consecutive posts write different values.
        s.listing.FieldValues[QStringLiteral("qymc")] = kBenchNames[++i & 1];
        s.listing.Post();
    }
}

void CountTaxNoRuvo(benchmark::State &state, RuvoSession &s) {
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

void OfficerCountsRuvo(benchmark::State &state, RuvoSession &s) {
    const QString officer = QString::fromUtf8(kBenchOfficer);
    for (auto _ : state)
        for (const char *count : {kOfficerOver55Count, kOfficerOver50Count}) {
            SetStatement(s.scratch, count);
            s.scratch.Params[0].SetAsString(officer);
            s.scratch.Open();
            if (s.scratch.RecordCount() <= 0) state.SkipWithError("the officer has no overdue row");
        }
}

void OfficerNamesRuvo(benchmark::State &state, RuvoSession &s) {
    for (auto _ : state) {
        // A new bulk statement is built each iteration, so its construction is timed too.
        TBulkStatement names(*s.database, QString::fromLatin1(kOfficerNames));
        int found = 0;
        while (names.Next())
            ++found;
        if (found == 0) state.SkipWithError("no officer's name");
    }
}

void ReadGridRuvo(benchmark::State &state, RuvoSession &s) {
    int iteration = 0;
    for (auto _ : state) {
        const int start = WindowStart(++iteration, s.rows);
        qsizetype characters = 0;
        for (int row = start; row < start + kGridRows; ++row) {
            // The scope makes row the active record only for this row's field reads.
            TDataSet::ActiveRecordScope scope(&s.listing, row);
            for (int column = 0; column < s.listing.FieldCount(); ++column)
                characters += s.listing.Fields(column)->AsString().size();
        }
        benchmark::DoNotOptimize(characters);
    }
}

void ListingMemory(benchmark::State &state, std::shared_ptr<TDatabase> database) {
    SetDefaultDatabase(std::move(database));
    double rss = 0, heap = 0;
    for (auto _ : state) {
        // A new listing each iteration, destroyed at its end, so each figure measures one open's
        // growth. Only the last iteration's figures are reported.
        TQuery listing;
        listing.RequestLive = true;
        SetStatement(listing, kOrderedListing);
        const double rssBefore = ResidentMegabytes(), heapBefore = HeapMegabytes();
        listing.Open();
        // The deltas also include what reading the first kGridRows rows' second field touches.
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
