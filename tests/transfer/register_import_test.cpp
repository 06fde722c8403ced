/*
 * Tests ImportRegister reading CSV files into the register. It covers titles matched by grid title
 * or field name in any letter case and order, the text encodings, and how a known tax number
 * merges into its stored row. It also checks which lines are refused or warned of with their line
 * number, and which whole files are refused with nothing written. The RegisterImport fixture
 * writes the bytes to in.csv, imports with a fixed today and collects refused lines, and the
 * parameterized suites derive from it. Expected rows read tax number, name, legal person, phone,
 * date, day count and manager, joined by "|".
 */
#include "transfer/record_source.h"
#include "transfer/register_import.h"
#include "transfer_files.h"

#include "db/bulk_statement.h"
#include "sysutils/datetime.h"
#include "sysutils/exceptions.h"

#include <gtest/gtest.h>

namespace {

// A fixed today, so day counts in expected rows are stable.
const qint64 kToday = DayOf(2026, 12, 15);

class RegisterImport : public ::testing::Test {
  protected:
    ImportSummary Import(const QByteArray &bytes, bool dryRun = false) {
        const QString path = folder.WriteFile(QStringLiteral("in.csv"), bytes);
        ImportOptions options;
        options.dryRun = dryRun;
        options.today = kToday;
        // Refused lines collect in the fixture's vector across calls until a test clears it.
        options.refused = [this](const RefusedLine &line) { refused.push_back(line); };
        return ImportRegister(folder.Register(), path, options);
    }
    QString FailureOf(const QByteArray &bytes) {
        try {
            Import(bytes);
        } catch (const ImportFailure &failure) {
            return failure.message;
        }
        // Empty when the import throws no ImportFailure.
        return {};
    }

    TransferFolder folder;
    std::vector<RefusedLine> refused;
};

// Titles come in any order and may have blanks around them. The file's day count of 999 is
// ignored: 2026/12/5 against kToday gives 10. Empty cells stay empty.
TEST_F(RegisterImport, GridTitlesInAnyOrderFillTheColumnsAndDayCountsComeFromToday) {
    const ImportSummary summary =
        Import(QStringLiteral("管理人员,购买天数,企业名称, 企业税号 ,购买日期,联系电话,法人姓名\n"
                              "王五,999,甲公司,91A000000000000,2026/12/5,010-1234,张三\n"
                              "李四,,乙公司,91B000000000000,,,\n")
                   .toUtf8());
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(summary.refused, 0);
    EXPECT_EQ(folder.Rows(),
              (QStringList{"91A000000000000|甲公司|张三|010-1234|2026-12-05|10|王五", "91B000000000000|乙公司|||||李四"}));
}

TEST_F(RegisterImport, ColumnNamesWithAnyLetterCaseAndUnknownColumnsListed) {
    // QYSH, Qymc and gmrq match field names in any case. remark matches nothing, so it is listed
    // and ignored. The date 20261201 becomes 2026-12-01 with 14 days.
    const ImportSummary summary = Import("QYSH,Qymc,remark,gmrq\n91A000000000000,Alpha,hello,20261201\n");
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.unknownColumns, QStringList{"remark"});
    EXPECT_EQ(folder.Rows(), QStringList{"91A000000000000|Alpha|||2026-12-01|14|"});
    EXPECT_TRUE(ImportSummaryText(summary).contains(QStringLiteral("remark")));
}

TEST_F(RegisterImport, Gb18030FileWithTabsAndQuotedLineBreak) {
    // With tab as the separator, the comma in 上海,有限 is plain text, and the quoted CR LF stays
    // inside the name.
    const ImportSummary summary = Import(
        ToGb18030(QStringLiteral("企业税号\t企业名称\r\n91A000000000000\t\"北京\r\n分公司\"\r\n91B000000000000\t上海,有限\r\n")));
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(folder.Rows(), (QStringList{"91A000000000000|北京\r\n分公司|||||", "91B000000000000|上海,有限|||||"}));
}

TEST_F(RegisterImport, Utf8WithByteOrderMark) {
    // The byte order mark must not become part of the first title.
    Import(QByteArray("\xEF\xBB\xBF") + QStringLiteral("企业税号,管理人员\n91A000000000000,赵六\n").toUtf8());
    EXPECT_EQ(folder.Rows(), QStringList{"91A000000000000||||||赵六"});
}

TEST_F(RegisterImport, KnownTaxNumberTakesTheFilesNonEmptyColumnsWhateverItsLetterCase) {
    // The stored tax number is lower case and the file's is upper case. The empty 法人姓名 cell keeps
    // 张三, and the name and manager are replaced.
    folder.AddRow(QStringLiteral("91abc0000000000"), QStringLiteral("旧名"), DayOf(2026, 12, 1), 3);
    folder.Exec(QStringLiteral("update dat set frxm='张三', glry='王五'"));
    const ImportSummary summary =
        Import(QStringLiteral("企业税号,企业名称,法人姓名,管理人员\n91ABC0000000000,新名,,李四\n").toUtf8());
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(summary.added, 0);
    // The day count of a touched row is reckoned again even though the date stayed; the stored
    // number keeps its spelling.
    EXPECT_EQ(folder.Rows(), QStringList{"91abc0000000000|新名|张三||2026-12-01|14|李四"});
}

TEST_F(RegisterImport, ARegisterWithoutTheUniqueIndexIsMergedAllTheSame) {
    // Without the index, matching a stored tax number in another letter case must still find the
    // row instead of adding a second one.
    folder.Exec(QStringLiteral("drop index dat_qysh"));
    folder.AddRow(QStringLiteral("91abc0000000000"), QStringLiteral("旧名"));
    const ImportSummary summary =
        Import(QStringLiteral("企业税号,企业名称\n91ABC0000000000,新名\n91NEW0000000000,新户\n").toUtf8());
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(folder.Rows(), (QStringList{"91abc0000000000|新名|||||", "91NEW0000000000|新户|||||"}));
}

struct DateMerge {
    const char *fileDate;
    const char *expected; // the register's date after the import
};

class PurchaseDateMerge : public RegisterImport, public ::testing::WithParamInterface<DateMerge> {};

// The stored row has date 2026-12-01 and count 0. Only a later file date replaces it, and the day
// count is recomputed from whatever date stays. The file's lower-case tax number matches the
// stored row.
TEST_P(PurchaseDateMerge, NeverMovesBackwards) {
    folder.AddRow(QStringLiteral("91A000000000000"), {}, DayOf(2026, 12, 1), 0);
    Import(
        QStringLiteral("企业税号,购买日期\n91a000000000000,%1\n").arg(QString::fromUtf8(GetParam().fileDate)).toUtf8());
    const QString date = QString::fromUtf8(GetParam().expected);
    // For example, 2026-12-10 gives a count of 5, and 2026-12-01 gives 14.
    const qint64 count = kToday - qint64(TDateTime::FromDate(QDate::fromString(date, Qt::ISODate)).Value);
    EXPECT_EQ(folder.Rows(), QStringList{QStringLiteral("91A000000000000||||%1|%2|").arg(date).arg(count)});
}

INSTANTIATE_TEST_SUITE_P(Cases, PurchaseDateMerge,
                         ::testing::Values(DateMerge{"2026/12/10", "2026-12-10"},
                                           DateMerge{"2026/11/1", "2026-12-01"}, DateMerge{"", "2026-12-01"},
                                           DateMerge{"2026-12-01", "2026-12-01"}));

struct Refusal {
    const char *name;
    std::string line; // after the header 企业税号,企业名称,购买日期,管理人员
    const char *reason;
};

// Names each case in gtest output.
void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

class RefusedLines : public RegisterImport, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedLines, AreReportedWithTheirLineAndTheRestGoesIn) {
    const QByteArray file =
        QStringLiteral("企业税号,企业名称,购买日期,管理人员\n91OK00000000000,好,2026/12/1,\n%1\n91LAST000000000,,,\n")
            .arg(QString::fromStdString(GetParam().line))
            .toUtf8();
    const ImportSummary summary = Import(file);
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(summary.refused, 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].line, 3);
    EXPECT_TRUE(refused[0].reason.contains(QString::fromUtf8(GetParam().reason)))
        << refused[0].reason.toStdString();
    EXPECT_EQ(folder.Rows().size(), 2);
}

// 41 two-byte GBK characters, one more than the forty that TextsUpToTheirWidthAreKeptWhole
// accepts.
const std::string k41Chinese = [] {
    std::string s;
    for (int i = 0; i < 41; ++i)
        s += "甲";
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLines,
    ::testing::Values(Refusal{"NoTaxNumber", " ,无税号,2026/12/1,", "没有企业税号"},
                      Refusal{"NotADate", "91X000000000000,某,2026/2/30,", "不是日期"},
                      Refusal{"NameTooLongInGbkBytes", "91X000000000000," + k41Chinese + ",,", "企业名称太长"},
                      Refusal{"TaxNumberTooLong", "123456789012345678901,,,", "企业税号太长"},
                      Refusal{"OfficerTooLong", "91X000000000000,,,张三李四王五赵六钱七孙", "管理人员太长"},
                      Refusal{"SameTaxNumberTwice", "91ok00000000000,又一个,,", "第 2 行已经出现过"},
                      Refusal{"SameTaxNumberTwiceOnceFullWidth", "９１ＯＫ０００００００００００,又一个,,", "第 2 行已经出现过"},
                      Refusal{"DateAfterToday", "91X000000000000,某,2026/12/16,", "晚于今天"},
                      Refusal{"YearSlip", "91X000000000000,某,2052/3/5,", "晚于今天"},
                      Refusal{"SpreadsheetExponent", "9.13701E+17,某,,", "电子表格"},
                      Refusal{"SpreadsheetExponentLowerCase", "9.13701e+17,某,,", "电子表格"},
                      Refusal{"SpreadsheetWholeExponent", "913701E+12,某,,", "电子表格"},
                      Refusal{"SpreadsheetDecimalPoint", "913701000000000000.0,某,,", "电子表格"},
                      Refusal{"DigitsCutBySpreadsheet", "12345678901234,某,,", "税号只有 14 位，可能被电子表格截断"},
                      Refusal{"OneDigitLeft", "1,某,,", "税号只有 1 位，可能被电子表格截断"},
                      Refusal{"ShortWithLetters", "91ABC,某,,", "税号只有 5 位，税号应有 15 到 20 位"},
                      // A CSV of an 18-digit number cell: 15 digits kept, then zeros.
                      Refusal{"EighteenDigitsRoundedBySpreadsheet", "913701020000068000,某,,", "913701020000068000”末尾几位被电子表格改成了 0"},
                      Refusal{"AnOverlongField", "91X000000000000," + std::string(RecordSource::kMaxRecordBytes + 1, 'x') + ",,", "这一行太长"},
                      Refusal{"OnlyAnOverlongField", "," + std::string(RecordSource::kMaxRecordBytes + 1, ' ') + ",,", "这一行太长"}),
    [](const auto &info) { return std::string(info.param.name); });

// Tax numbers as input methods and old registers write them.
struct TaxNumberCase {
    const char *name;
    const char *stored; // a row already in the register, or null
    const char *line;   // after the header 企业税号,企业名称
    QStringList rows;   // the register afterwards
    // A text the single warning must contain, or null when no warning is expected.
    const char *warning = nullptr;
};

void PrintTo(const TaxNumberCase &c, std::ostream *os) {
    *os << c.name;
}

class TaxNumbers : public RegisterImport, public ::testing::WithParamInterface<TaxNumberCase> {};

TEST_P(TaxNumbers, AreTakenInTheirUsualFormWithTheStoredSpellingKept) {
    const TaxNumberCase &c = GetParam();
    if (c.stored) folder.AddRow(QString::fromUtf8(c.stored), QStringLiteral("旧"));
    std::vector<RefusedLine> warned;
    const QString path = folder.WriteFile(
        QStringLiteral("in.csv"), QByteArray("企业税号,企业名称\n") + c.line + "\n");
    ImportOptions options;
    options.today = kToday;
    options.refused = [this](const RefusedLine &line) { refused.push_back(line); };
    // Warned lines are still imported; they are collected apart from refused ones.
    options.warned = [&warned](const RefusedLine &line) { warned.push_back(line); };
    const ImportSummary summary = ImportRegister(folder.Register(), path, options);
    EXPECT_EQ(summary.refused, 0);
    EXPECT_EQ(folder.Rows(), c.rows);
    if (!c.warning) {
        EXPECT_TRUE(warned.empty()) << warned[0].reason.toStdString();
        return;
    }
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].line, 2);
    EXPECT_TRUE(warned[0].reason.contains(QString::fromUtf8(c.warning))) << warned[0].reason.toStdString();
    EXPECT_EQ(summary.warned, 1);
}

// Full-width characters and blanks around a number are folded before matching and storing, while
// an existing row keeps its stored spelling. An 18-character code whose check character fails is
// taken with a warning. A 15-digit number gets no check at all. A letter E inside an 18-character
// code is not read as an exponent. Digits ending in zeros count as a code when they pass the
// check.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaxNumbers,
    ::testing::Values(
        TaxNumberCase{"FullWidthIsHalfWidth", nullptr, "９１３７０１００ＭＡ３Ｃ６００００Ｗ,甲",
                      {"91370100MA3C60000W|甲|||||"}},
        TaxNumberCase{"FullWidthBlanksAround", nullptr, "\xE3\x80\x80９１３５０１００Ｍ０００１００Ｙ４３\xE3\x80\x80,甲",
                      {"91350100M000100Y43|甲|||||"}},
        TaxNumberCase{"FullWidthFindsTheStoredRow", "91370100MA3C60000W", "９１３７０１００ｍａ３ｃ６００００ｗ,新",
                      {"91370100MA3C60000W|新|||||"}},
        TaxNumberCase{"OtherLetterCaseKeepsTheStoredSpelling", "91370100MA3C60000W", "91370100ma3c60000w,新",
                      {"91370100MA3C60000W|新|||||"}},
        TaxNumberCase{"WrongCheckCharacterIsTakenWithAWarning", nullptr, "91370100MA3C600001,甲",
                      {"91370100MA3C600001|甲|||||"}, "校验位不符"},
        TaxNumberCase{"AnOlderFifteenDigitNumberIsNoCode", nullptr, "370102123456789,甲",
                      {"370102123456789|甲|||||"}},
        TaxNumberCase{"ALetterEInACodeIsNoExponent", nullptr, "9137010012E3456789,甲",
                      {"9137010012E3456789|甲|||||"}, "校验位不符"},
        TaxNumberCase{"DigitsFailingTheCheckWithoutTrailingZerosAreWarnedOf", nullptr, "913701020000068123,甲",
                      {"913701020000068123|甲|||||"}, "校验位不符"},
        TaxNumberCase{"DigitsEndingInZerosThatPassTheCheckAreACode", nullptr, "913701020000016000,甲",
                      {"913701020000016000|甲|||||"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RegisterImport, ASecondImportOfTheSameFileChangesNothingAndSaysSo) {
    folder.AddRow(QStringLiteral("91OLD0000000000"), QStringLiteral("旧"), DayOf(2026, 12, 10), 5);
    // The writes table counts updates on dat once the trigger below is created.
    folder.Exec(QStringLiteral("create table writes(n)"));
    const QByteArray file = QStringLiteral("企业税号,企业名称,购买日期,管理人员\n"
                                           "91A000000000000,甲,2026/12/1,王五\n91B000000000000,乙,,\n91old0000000000,,2026/12/1,\n")
                                .toUtf8();
    const ImportSummary first = Import(file);
    // 91old matches the stored 91OLD row. Its file date of 12/1 is earlier than the stored 12/10
    // and its empty cells keep the stored values, so the row is unchanged.
    EXPECT_EQ(std::tie(first.added, first.updated, first.unchanged), std::tuple(2, 0, 1));
    const QStringList rows = folder.Rows();
    folder.Exec(QStringLiteral("create trigger written after update on dat begin insert into writes values(1); end"));
    const auto writes = [this] {
        TBulkStatement count(folder.Register(), QStringLiteral("select count(*) from writes"));
        EXPECT_TRUE(count.Next());
        return std::get<qint64>(count.Value(0, TFieldType::ftInteger));
    };
    // A second import of the same file, dry or real, must report every row unchanged.
    for (const bool dryRun : {true, false}) {
        const ImportSummary again = Import(file, dryRun);
        EXPECT_EQ(std::tie(again.added, again.updated, again.unchanged, again.refused), std::tuple(0, 0, 3, 0))
            << "dry run: " << dryRun;
        EXPECT_TRUE(ImportSummaryText(again).startsWith(QStringLiteral("新增 0 户，更新 0 户，未变 3 户，拒绝 0 行。")))
            << ImportSummaryText(again).toStdString();
    }
    // Zero means unchanged rows are never rewritten, not even with equal values.
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(folder.Rows(), rows);
    // One cell differing makes the row an update again, and the dry run says so too.
    const QByteArray changed = QStringLiteral("企业税号,管理人员\n91b000000000000,李四\n").toUtf8();
    EXPECT_EQ(Import(changed, true).updated, 1);
    EXPECT_EQ(Import(changed).updated, 1);
    // Exactly one write, because the dry run before it wrote nothing.
    EXPECT_EQ(writes(), 1);
}

TEST_F(RegisterImport, TextsUpToTheirWidthAreKeptWhole) {
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "甲";
    // Both fields sit at their limits: a 20-character tax number and 40 characters of name.
    Import(QByteArray("企业税号,企业名称\n12345678901234567890,") + QByteArray::fromStdString(forty) + "\n");
    EXPECT_EQ(refused.size(), 0u);
    EXPECT_EQ(folder.Rows(), QStringList{"12345678901234567890|" + QString::fromStdString(forty) + "|||||"});
}

TEST_F(RegisterImport, DryRunReportsTheSameAndWritesNothing) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("旧"));
    // A is updated and B is added. The line with no tax number and the line with date "bad" are
    // refused.
    const QByteArray file = "qysh,qymc,gmrq\n91A000000000000,new,\n91B000000000000,b,2026/1/1\n,x,\n91C000000000000,c,bad\n";
    const ImportSummary dry = Import(file, true);
    const QStringList before = folder.Rows();
    EXPECT_EQ(before, QStringList{"91A000000000000|旧|||||"});
    const auto dryRefused = refused.size();
    refused.clear();
    const ImportSummary real = Import(file);
    EXPECT_EQ(std::tie(dry.added, dry.updated, dry.refused),
              std::tie(real.added, real.updated, real.refused));
    EXPECT_EQ(dry.added, 1);
    EXPECT_EQ(dry.updated, 1);
    EXPECT_EQ(dry.refused, 2);
    EXPECT_EQ(dryRefused, refused.size());
    EXPECT_TRUE(ImportSummaryText(dry).contains(QStringLiteral("试导入")));
    EXPECT_EQ(folder.Rows().size(), 2);
}

TEST_F(RegisterImport, AnEngineFailureRollsEverythingBack) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("旧"));
    // The trigger aborts only the 91BAD insert. The update of A and the insert of B made earlier
    // in the same import must be rolled back with it.
    folder.Exec(QStringLiteral("create trigger refuse before insert on dat when new.qysh='91BAD0000000000' "
                               "begin select raise(abort, 'refused by the engine'); end"));
    EXPECT_THROW(Import("qysh,qymc\n91A000000000000,new\n91B000000000000,b\n91BAD0000000000,x\n91C000000000000,c\n"), EDatabaseError);
    EXPECT_EQ(folder.Rows(), QStringList{"91A000000000000|旧|||||"});
}

TEST_F(RegisterImport, CancellingWritesNothing) {
    QByteArray file = "qysh\n";
    // 3000 lines make the import report progress at least twice. The callback allows the first
    // call and cancels on the second.
    for (int i = 0; i < 3000; ++i)
        file += "T" + QByteArray::number(i) + "\n";
    const QString path = folder.WriteFile(QStringLiteral("in.csv"), file);
    ImportOptions options;
    options.today = kToday;
    int calls = 0;
    options.progress = [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        return ++calls < 2;
    };
    const ImportSummary summary = ImportRegister(folder.Register(), path, options);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(folder.Rows().isEmpty());
}

struct FileFailure {
    const char *name;
    QByteArray bytes;
    const char *message;
};

void PrintTo(const FileFailure &f, std::ostream *os) {
    *os << f.name;
}

class UnusableFiles : public RegisterImport, public ::testing::WithParamInterface<FileFailure> {};

TEST_P(UnusableFiles, AreRefusedWholeAndNothingIsWritten) {
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("旧"));
    const QString message = FailureOf(GetParam().bytes);
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().message))) << message.toStdString();
    EXPECT_EQ(folder.Rows(), QStringList{"91A000000000000|旧|||||"});
}

QByteArray Binary() {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919 + 13) % 256);
    return bytes;
}

QByteArray ManyLines(int count) {
    QByteArray lines;
    // Distinct tax numbers, so none of these lines is a duplicate.
    for (int i = 0; i < count; ++i)
        lines += "91L000000000000" + QByteArray::number(i) + ",good\n";
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableFiles,
    ::testing::Values(FileFailure{"Empty", QByteArray(), "是空的"},
                      FileFailure{"Binary", Binary(), "不是文本"},
                      // A binary tail after good lines: what went in before is rolled back.
                      FileFailure{"BinaryTail", "qysh,qymc\n91B000000000000,b\n" + Binary(), "不是文本"},
                      FileFailure{"NoHeader", "91A000000000000,甲公司,2026/12/1\n91B000000000000,乙公司,\n", "没有找到标题行"},
                      FileFailure{"NoTaxNumberColumn", "企业名称,购买日期\n甲,2026/12/1\n",
                                  "缺少“企业税号”列"},
                      FileFailure{"OnlyBlankLines", "\n\n", "没有找到标题行"},
                      // A quote never closed: where the following records end cannot be told.
                      FileFailure{"UnclosedQuoteBeforeManyGoodLines",
                                  "qysh,qymc\n91B000000000000,\"甲公司\n" + ManyLines(100), "第 2 行：引号没有闭合"},
                      FileFailure{"UnclosedQuoteSwallowingTheNextLine", "qysh,qymc\n91B000000000000,\"甲\n91C000000000000,乙\n",
                                  "第 2 行：引号没有闭合"},
                      FileFailure{"UnclosedQuoteAfterAClosedOneOnAnEarlierLine",
                                  "qysh,qymc\n91B000000000000,\"a\nb\"\n91C000000000000,\"x\n91D000000000000,y\n", "第 3 行：引号没有闭合"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RegisterImport, MissingFileIsRefused) {
    ImportOptions options;
    // A missing file throws even with default options.
    EXPECT_THROW(ImportRegister(folder.Register(), folder.FilePath(QStringLiteral("none.csv")), options),
                 ImportFailure);
}

TEST_F(RegisterImport, BlankLinesAndRowsOfEmptyCellsAreSkippedSilently) {
    // A blank line, a line of only commas and a line of one space are all skipped without being
    // counted as refused.
    const ImportSummary summary = Import("qysh,qymc\r\n\r\n91A000000000000,a\r\n,,\r\n \r\n");
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.refused, 0);
}

} // namespace
