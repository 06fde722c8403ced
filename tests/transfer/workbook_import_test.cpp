#include "transfer/register_import.h"
#include "transfer_files.h"

#include <QDate>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

const qint64 kToday = DayOf(2026, 12, 15);

// A workbook as a spreadsheet program saves one: its first sheet the register, a second one
// that is not imported.
QString WriteWorkbook(const QString &path, bool inlineStrings) {
    lxw_workbook_options options{};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "登记簿");
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy\"年\"m\"月\"d\"日\"");
    const auto text = [&](int row, int column, const char *value) {
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr);
    };
    const auto number = [&](int row, int column, double value) {
        worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr);
    };
    const auto date = [&](int row, int column, int year, int month, int day) {
        lxw_datetime when = {year, month, day, 0, 0, 0};
        worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(column), &when, dateFormat);
    };
    text(0, 0, "企业税号"), text(0, 1, "企业名称"), text(0, 2, "购买日期"), text(0, 3, "管理人员");
    text(1, 0, "91A"), text(1, 1, "甲"), date(1, 2, 2026, 12, 1), text(1, 3, "王五");
    number(2, 0, 913701000000000000.0), text(2, 1, "数字丢了");   // 18 digits: the last ones lost
    number(3, 0, 370102123456789.0), text(3, 1, "旧税号");        // 15 digits: all kept
    text(4, 0, "91B"), text(4, 1, "乙"), number(4, 2, 46357);     // a day number without a format
    text(5, 0, "91C"), number(5, 1, 12345), text(5, 2, "2026/12/2"); // a name typed as a number
    // Row 7 left empty.
    text(7, 0, "91E"), date(7, 2, 2052, 1, 1);
    number(8, 0, 9.5), text(8, 1, "小数");
    lxw_worksheet *other = workbook_add_worksheet(book, "其他");
    worksheet_write_string(other, 0, 0, "企业税号", nullptr);
    worksheet_write_string(other, 1, 0, "91SECOND", nullptr);
    return workbook_close(book) == LXW_NO_ERROR ? path : QString();
}

class WorkbookImport : public ::testing::TestWithParam<bool> {
  protected:
    ImportSummary Import(const QString &path) {
        ImportOptions options;
        options.today = kToday;
        options.refused = [this](const RefusedLine &line) { refused << RefusedLineText(line); };
        return ImportRegister(folder.Register(), path, options);
    }
    TransferFolder folder;
    QStringList refused;
};

TEST_P(WorkbookImport, TheFirstSheetIsReadWithDatesAsDatesAndNumbersThatLostDigitsRefused) {
    const QString path = WriteWorkbook(folder.FilePath(QStringLiteral("register.xlsx")), GetParam());
    ASSERT_FALSE(path.isEmpty());
    const ImportSummary summary = Import(path);
    EXPECT_EQ(summary.added, 4);
    EXPECT_EQ(summary.refused, 3);
    ASSERT_EQ(refused.size(), 3) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("第 3 行：企业税号“9.13701E+17”是电子表格"))) << refused[0].toStdString();
    EXPECT_TRUE(refused[1].startsWith(QStringLiteral("第 8 行：购买日期“2052/1/1”晚于今天"))) << refused[1].toStdString();
    EXPECT_TRUE(refused[2].startsWith(QStringLiteral("第 9 行：企业税号“9.5”是电子表格"))) << refused[2].toStdString();
    EXPECT_EQ(folder.Rows(), (QStringList{"91A|甲|||2026-12-01|14|王五", "370102123456789|旧税号|||||",
                                          "91B|乙|||2026-12-01|14|", "91C|12345|||2026-12-02|13|"}));
}

INSTANTIATE_TEST_SUITE_P(SharedAndInlineStrings, WorkbookImport, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "InlineStrings" : "SharedStrings"; });

struct BrokenWorkbook {
    const char *name;
    QByteArray bytes;
    const char *message;
};

void PrintTo(const BrokenWorkbook &b, std::ostream *os) {
    *os << b.name;
}

class BrokenWorkbooks : public ::testing::TestWithParam<BrokenWorkbook> {};

TEST_P(BrokenWorkbooks, AreRefusedWholeAndNothingIsWritten) {
    TransferFolder folder;
    folder.AddRow(QStringLiteral("91A"), QStringLiteral("旧"));
    const QString path = folder.WriteFile(QStringLiteral("in.xlsx"), GetParam().bytes);
    ImportOptions options;
    options.today = kToday;
    QString message;
    try {
        ImportRegister(folder.Register(), path, options);
    } catch (const ImportFailure &failure) {
        message = failure.message;
    }
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().message))) << message.toStdString();
    EXPECT_EQ(folder.Rows(), QStringList{"91A|旧|||||"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenWorkbooks,
    ::testing::Values(BrokenWorkbook{"ZipHeaderAndNothingElse", QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x'),
                                     "不是 .xlsx 工作簿"},
                      BrokenWorkbook{"CompoundFileHeaderAndNothingElse",
                                     QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'),
                                     "不是 .xls 工作簿"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
