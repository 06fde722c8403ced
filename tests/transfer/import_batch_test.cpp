// The import writes new rows many to a statement; what it makes of a file must stay what one
// row after the other makes of it, on each engine, with and without the register's unique key.
#include "temp_register.h"

#include "db/bulk_statement.h"
#include "sysutils/datetime.h"
#include "transfer/register_import.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct BatchCase {
    const char *name;
    QStringList stored; // tax numbers the register holds before, named 旧名
    QStringList lines;  // the file's lines below its header 企业税号,企业名称
    ImportSummary expected;
    QStringList rows; // "qysh|qymc" of the register after, by tax number; empty: not looked at
    std::vector<std::pair<const char *, qint64>> rowCounts; // a condition on dat, and the rows meeting it
};

QStringList Numbered(const char *prefix, int from, int to, const char *name) {
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << QStringLiteral("%1%2,%3%4").arg(QLatin1String(prefix)).arg(i, 13, 10, QLatin1Char('0'))
                     .arg(QString::fromUtf8(name)).arg(i);
    return lines;
}

// Imports a CSV file of `text` into the default register, as the officer's import does.
ImportSummary ImportText(const QString &text, QStringList *refusals = nullptr) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the file");
    file.write(text.toUtf8());
    file.close();
    ImportOptions options;
    options.today = qint64(Date().Value);
    if (refusals) options.refused = [refusals](const RefusedLine &line) { *refusals << RefusedLineText(line); };
    return ImportRegister(*DefaultDatabase(), path, options);
}

ImportSummary Summary(qint64 added, qint64 updated, qint64 unchanged, qint64 refused = 0) {
    ImportSummary summary;
    summary.added = added;
    summary.updated = updated;
    summary.unchanged = unchanged;
    summary.refused = refused;
    return summary;
}

QStringList Interleaved(QStringList lines, const std::vector<std::pair<int, QString>> &inserted) {
    for (auto it = inserted.rbegin(); it != inserted.rend(); ++it)
        lines.insert(it->first, it->second);
    return lines;
}

const BatchCase kCases[] = {
    {"KnownAndNewRowsAlternating",
     {"91K00000000001X", "91K00000000002X"},
     {"91N00000000001X,新一", "91k00000000001x,改名", "91N00000000002X,新二", "91K00000000002X,旧名"},
     Summary(2, 1, 1),
     {"91K00000000001X|改名", "91K00000000002X|旧名", "91N00000000001X|新一", "91N00000000002X|新二"},
     {}},
    // The later line lost the leading zero of a number the file brought in just before: it is
    // that enterprise again, and so refused as a repeat, not added as another.
    {"ANumberWithoutItsLeadingZeroAfterTheRowThatAddedIt",
     {},
     {"0234567890123456,有零", "234567890123456,没零"},
     Summary(1, 0, 0, 1),
     {"0234567890123456|有零"},
     {}},
    // Past several batches, and one short, with known rows among the new ones.
    {"ManyBatchesWithKnownRowsAmongThem",
     {"91K00000000001X", "91K00000000002X", "91K00000000003X"},
     Interleaved(Numbered("91M", 0, 600, "户"),
                 {{0, "91K00000000001X,改一"}, {300, "91k00000000002x,改二"}, {599, "91K00000000003X,改三"}}),
     Summary(600, 3, 0),
     {},
     {{"qymc like '户%'", 600}, {"qysh='91M0000000000599' and qymc='户599'", 1},
      {"qymc in ('改一','改二','改三') and qysh like '91K%'", 3}}},
    // A refused line in the middle of a batch takes nothing from the rows around it.
    {"ARefusedLineAmongNewOnes",
     {},
     Numbered("91R", 0, 5, "户") + QStringList{"91R12,短号"} + Numbered("91R", 5, 10, "户"),
     Summary(10, 0, 0, 1),
     {},
     {{"qymc like '户%'", 10}}},
};

void PrintTo(const BatchCase &c, std::ostream *os) {
    *os << c.name;
}

class ImportBatch : public CasesOnEachEngine<std::tuple<bool, BatchCase>> {
  protected:
    ImportBatch() : reg(EngineOf(GetParam()), std::get<0>(TheCase())) {}
    const BatchCase &Case() const { return std::get<1>(TheCase()); }

    ImportSummary Import() {
        return ImportText(QStringLiteral("企业税号,企业名称\n") + Case().lines.join(QLatin1Char('\n')) + '\n',
                          &refusals);
    }
    QStringList Rows() {
        TBulkStatement select(*DefaultDatabase(), QStringLiteral("select qysh, qymc from dat order by qysh"),
                              TStatementKind::Read);
        QStringList rows;
        while (select.Next())
            rows << std::get<QString>(select.Value(0, TFieldType::ftString)) + '|' +
                        std::get<QString>(select.Value(1, TFieldType::ftString));
        return rows;
    }
    qint64 Entries(const char *kind) {
        return reg.Count(QStringLiteral("select 1 from dat_history where via='import' and kind='%1'")
                             .arg(QLatin1String(kind)));
    }

    TempRegister reg;
    QStringList refusals;
};

TEST_P(ImportBatch, WritesWhatOneRowAfterTheOtherWould) {
    for (const QString &taxNo : Case().stored)
        reg.AddRow(taxNo, std::nullopt, std::nullopt, QStringLiteral("旧名"));
    const ImportSummary summary = Import();
    const ImportSummary &expected = Case().expected;
    EXPECT_EQ(summary.added, expected.added);
    EXPECT_EQ(summary.updated, expected.updated);
    EXPECT_EQ(summary.unchanged, expected.unchanged);
    EXPECT_EQ(summary.refused, expected.refused) << refusals.join(QLatin1Char('\n')).toStdString();
    if (!Case().rows.isEmpty()) {
        EXPECT_EQ(Rows(), Case().rows);
    }
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat")), Case().stored.size() + expected.added);
    for (const auto &[condition, count] : Case().rowCounts)
        EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where %1").arg(QString::fromUtf8(condition))), count)
            << condition;
    // One entry for each row written, as each was written.
    EXPECT_EQ(Entries("insert"), expected.added);
    EXPECT_EQ(Entries("update"), expected.updated);
}

// Keys are 64-bit on both engines: a row whose key is past what 32 bits hold is found and updated.
class ImportBatchKeys : public OnEachEngine {};

TEST_P(ImportBatchKeys, AKnownRowWhoseKeyIsPastFourBillionIsUpdated) {
    TempRegister reg(GetParam());
    if (GetParam() == TEngine::Server)
        DefaultDatabase()->ExecDirect(QStringLiteral("alter table dat alter column id restart with 5000000000"));
    reg.AddRow(QStringLiteral("91F00000000000X"), std::nullopt, std::nullopt, QStringLiteral("旧名"));
    if (GetParam() == TEngine::File) DefaultDatabase()->ExecDirect(QStringLiteral("update dat set rowid=5000000000"));
    EXPECT_EQ(ImportText(QStringLiteral("企业税号,企业名称\n91F00000000000X,新名\n")).updated, 1);
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc='新名' and %1=5000000000")
                            .arg(GetParam() == TEngine::File ? "rowid" : "id")),
              1);
}

RUN_ON_EACH_ENGINE(ImportBatchKeys);

std::vector<std::tuple<bool, BatchCase>> AllCases() {
    std::vector<std::tuple<bool, BatchCase>> all;
    for (const bool keyed : {true, false})
        for (const BatchCase &c : kCases)
            all.emplace_back(keyed, c);
    return all;
}

const std::vector<std::tuple<bool, BatchCase>> kAllCases = AllCases();

RUN_CASES_ON_EACH_ENGINE(Cases, ImportBatch, kAllCases, [](const std::tuple<bool, BatchCase> &c) {
    return std::string(std::get<1>(c).name) + (std::get<0>(c) ? "_Keyed" : "_Unkeyed");
});

} // namespace
