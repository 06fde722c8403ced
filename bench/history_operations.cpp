/*
 * Holds the work the history benchmarks time, usable on either engine. HistorySession keeps a
 * database with a live unordered listing opened once. SaveAsTheEntryRow edits rows through that
 * listing under an Entry change context, and ImportAsTheOfficer runs ImportRegister and checks its
 * counts. SimulateAYear writes a year of saves and imports with bulk statements, one transaction
 * per batch. RegisterHistoryBenchmarkSet registers each benchmark under "ruvo/" and "nohistory/"
 * names.
 */
#include "history_operations.h"

#include "generated_register.h"
#include "history/change_context.h"
#include "register/statements.h"
#include "ruvo_operations.h"
#include "sysutils/datetime.h"
#include "transfer/register_import.h"

#include "db/bulk_statement.h"

HistorySession::HistorySession(std::shared_ptr<TDatabase> database) : database(std::move(database)) {
    // The listing holds a raw pointer. That works only because database is declared before
    // listing, so it is destroyed after the destructor closes the listing.
    listing.Database = this->database.get();
    listing.RequestLive = true;
    SetStatement(listing, kUnorderedListing);
    listing.Open();
}

HistorySession::~HistorySession() {
    listing.Close();
}

void SaveAsTheEntryRow(benchmark::State &state, HistorySession &s, int rows) {
    TLocateOptions caseBlind;
    caseBlind << loCaseInsensitive;
    int i = 0;
    for (auto _ : state) {
        // Steps through rows by 7919: with 1,000,000 rows, the first saves touch rows 0, 7919 and
        // 15838.
        const QString taxNo = GeneratedTaxNo((i * 7919) % rows);
        ++i;
        // A new context for each iteration makes each save a change of its own, closed when the
        // iteration ends.
        ChangeContext change(*s.database, ChangeVia::Entry);
        if (!s.listing.Locate(QStringLiteral("qysh"), taxNo, caseBlind)) state.SkipWithError("not found");
        s.listing.Edit();
        // i has already been incremented, so the first save writes kBenchNames[1] and the names
        // alternate from there.
        s.listing.FieldValues[QStringLiteral("qymc")] = kBenchNames[i & 1];
        s.listing.FieldValues[QStringLiteral("gmrq")] = Date();
        s.listing.FieldValues[QStringLiteral("gmts")] = 0;
        s.listing.Post();
    }
}

void ImportAsTheOfficer(benchmark::State &state, TDatabase &database, const QString &file, const ImportWork &work) {
    ImportOptions options;
    options.today = qint64(Date().Value);
    const ImportSummary summary = ImportRegister(database, file, options);
    if (summary.added != work.added || summary.updated != work.updated)
        state.SkipWithError("the import did not write every row as it should");
}

namespace {

constexpr int kOfficers = 20;
constexpr int kSavesADay = 40;
constexpr int kWorkingDays = 250;
constexpr int kImports = 12;
constexpr int kMonthlyImportRows = 5000;

} // namespace

YearOfAnOffice SimulateAYear(TDatabase &database, int rows) {
    YearOfAnOffice year;
    const qint64 today = qint64(Date().Value);
    // One statement per save keeps each a change of its own row, as the entry row's are.
    TBulkStatement save(database, QStringLiteral("update dat set gmrq=:gmrq, gmts=:gmts, "
                                                 "lxdh=coalesce(:lxdh, lxdh) where rowid=:row"));
    TBulkStatement insert(database, QStringLiteral("insert into dat(qysh,qymc,frxm,lxdh,gmrq,gmts,glry) "
                                                   "values(:qysh,:qymc,:frxm,:lxdh,:gmrq,:gmts,:glry)"));
    // Row keys are read once up front, and saves pick from this list rather than querying.
    TBulkStatement keys(database, QStringLiteral("select rowid from dat"));
    std::vector<qint64> rowKeys;
    rowKeys.reserve(size_t(rows));
    while (keys.Next())
        rowKeys.push_back(std::get<qint64>(keys.Value(0, TFieldType::ftInteger)));
    for (int day = 0; day < kWorkingDays; ++day) {
        // Spreads 250 working days over the past year: day 0 is today-365 and day 249 is today-2,
        // since 249*365/250 rounds down to 363.
        const qint64 date = today - 365 + day * 365 / kWorkingDays;
        {
            ChangeContext change(database, ChangeVia::Entry);
            TTransaction transaction(database);
            for (int n = 0; n < kOfficers * kSavesADay; ++n, ++year.saves) {
                // saves keeps counting across days, so the 104729 stride keeps moving through the
                // keys instead of restarting each day.
                const qint64 row = rowKeys[size_t((year.saves * 104729) % qint64(rowKeys.size()))];
                save.Bind(0, TDateTime(double(date)));
                save.Bind(1, today - date);
                // Every tenth save (n = 0, 10, …) writes a new phone, for example n = 790 gives
                // "13900000790". The others bind null, so the stored phone stays.
                save.Bind(2, n % 10 == 0 ? Variant(QStringLiteral("1390000%1").arg(n, 4, 10, QLatin1Char('0')))
                                         : Variant());
                save.Bind(3, row);
                save.Run();
            }
            transaction.Commit();
        }
        // Imports run every 250/12 = 20 days, on days 0, 20, … 240, which is thirteen days. The
        // 60,000-row cap stops the thirteenth.
        if (day % (kWorkingDays / kImports) != 0 || year.imported >= kImports * kMonthlyImportRows) continue;
        ChangeContext change(database, ChangeVia::Import);
        TTransaction transaction(database);
        for (int n = 0; n < kMonthlyImportRows; ++n, ++year.imported) {
            // "93" and a 16-digit count make 18 characters, a prefix unlike the generated
            // register's "91" and the import file's "92".
            insert.Bind(0, QStringLiteral("93%1").arg(year.imported, 16, 10, QLatin1Char('0')));
            insert.Bind(1, QStringLiteral("年内新登记第%1号商贸有限公司").arg(year.imported));
            insert.Bind(2, QStringLiteral("周%1").arg(QChar(0x4E00 + n % 500)));
            insert.Bind(3, QStringLiteral("1380000%1").arg(n, 4, 10, QLatin1Char('0')));
            insert.Bind(4, TDateTime(double(date)));
            insert.Bind(5, today - date);
            insert.Bind(6, QStringLiteral("王%1").arg(QChar(0x4E00 + n % 20)));
            insert.Run();
        }
        transaction.Commit();
    }
    return year;
}

// For each mode it registers a save benchmark in microseconds and two imports of three iterations
// each. The year is registered once, with history only. For example, 1,000,000 rows gives
// "HistorySave/ruvo/1000000".
void RegisterHistoryBenchmarkSet(const HistoryBenchmarks &engine, int rows, int importRows) {
    const std::string registerRows = std::to_string(rows);
    const std::string imported = std::to_string(importRows);
    for (const bool history : {true, false}) {
        const std::string route = history ? "ruvo/" : "nohistory/";
        benchmark::RegisterBenchmark(("HistorySave/" + route + registerRows).c_str(),
                                     [save = engine.save, history](benchmark::State &s) { save(s, history); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        // Pairs each import name prefix with the ImportWork it checks against: new enterprises or
        // known ones.
        for (const auto &[name, work] : {std::pair{"HistoryImport/", &kNewRows}, {"HistoryImportKnown/", &kKnownRows}})
            benchmark::RegisterBenchmark((name + route + imported).c_str(),
                                         [import = engine.import, history, work](benchmark::State &s) {
                                             import(s, history, *work);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->UseRealTime();
    }
    benchmark::RegisterBenchmark(("HistoryYear/ruvo/" + registerRows).c_str(), engine.year)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
}
