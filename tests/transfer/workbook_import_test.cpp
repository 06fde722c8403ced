#include "transfer/register_import.h"
#include "biff8_file.h"
#include "transfer_files.h"

#include <QDate>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

const qint64 kToday = DayOf(2026, 12, 15);

// The register's first sheet as the tests fill it, written by a spreadsheet library (.xlsx) or
// by hand (.xls).
class SheetWriter {
  public:
    virtual ~SheetWriter() = default;
    virtual void Text(int row, int column, const char *text) = 0;
    virtual void Number(int row, int column, double value) = 0;
    virtual void Date(int row, int column, int year, int month, int day) = 0;
    // A number in a format of its own, and formulas with their saved results.
    virtual void Formatted(int row, int column, double value, const char *format) = 0;
    virtual void FormulaText(int row, int column, const char *result) = 0;
    virtual void FormulaDate(int row, int column, int year, int month, int day) = 0;
};

void FillRegisterSheet(SheetWriter &sheet) {
    const char *titles[] = {"企业税号", "企业名称", "购买日期", "管理人员"};
    for (int c = 0; c < 4; ++c)
        sheet.Text(0, c, titles[c]);
    sheet.Text(1, 0, "91A000000000000"), sheet.Text(1, 1, "甲"), sheet.Date(1, 2, 2026, 12, 1), sheet.Text(1, 3, "王五");
    sheet.Number(2, 0, 913701000000000000.0), sheet.Text(2, 1, "数字丢了"); // 18 digits: the last ones lost
    sheet.Number(3, 0, 370102123456789.0), sheet.Text(3, 1, "旧税号");      // 15 digits: all kept
    sheet.Text(4, 0, "91B000000000000"), sheet.Text(4, 1, "乙"), sheet.Number(4, 2, 46357); // a day number, no format
    sheet.Text(5, 0, "91C000000000000"), sheet.Number(5, 1, 12345), sheet.Text(5, 2, "2026/12/2"); // a name as a number
    // Row 7 left empty.
    sheet.Text(7, 0, "91E000000000000"), sheet.Date(7, 2, 2052, 1, 1);
    sheet.Number(8, 0, 9.5), sheet.Text(8, 1, "小数");
}

class XlsxSheet : public SheetWriter {
  public:
    XlsxSheet(lxw_workbook *book, lxw_worksheet *sheet) : book_(book), sheet_(sheet), date_(workbook_add_format(book)) {
        format_set_num_format(date_, "yyyy\"年\"m\"月\"d\"日\"");
    }
    void Text(int row, int column, const char *text) override {
        worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), text, nullptr);
    }
    void Number(int row, int column, double value) override {
        worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), value, nullptr);
    }
    void Date(int row, int column, int year, int month, int day) override {
        lxw_datetime when = {year, month, day, 0, 0, 0};
        worksheet_write_datetime(sheet_, lxw_row_t(row), lxw_col_t(column), &when, date_);
    }

    void Formatted(int row, int column, double value, const char *format) override {
        lxw_format *own = workbook_add_format(book_);
        format_set_num_format(own, format);
        worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), value, own);
    }
    void FormulaText(int row, int column, const char *result) override {
        worksheet_write_formula_str(sheet_, lxw_row_t(row), lxw_col_t(column), "=TRIM(Z1)", nullptr, result);
    }
    void FormulaDate(int row, int column, int year, int month, int day) override {
        worksheet_write_formula_num(sheet_, lxw_row_t(row), lxw_col_t(column), "=DATE(2026,12,1)", date_,
                                    double(DayOf(year, month, day)));
    }

  private:
    lxw_workbook *book_;
    lxw_worksheet *sheet_;
    lxw_format *date_;
};

class XlsSheet : public SheetWriter {
  public:
    void Text(int row, int column, const char *text) override { file.Text(row, column, QString::fromUtf8(text)); }
    void Number(int row, int column, double value) override { file.Number(row, column, value); }
    void Date(int row, int column, int year, int month, int day) override {
        file.Date(row, column, double(DayOf(year, month, day)));
    }
    void Formatted(int row, int column, double value, const char *format) override {
        file.Formatted(row, column, value, QString::fromUtf8(format));
    }
    void FormulaText(int row, int column, const char *result) override {
        file.FormulaText(row, column, QString::fromUtf8(result));
    }
    void FormulaDate(int row, int column, int year, int month, int day) override {
        file.FormulaNumber(row, column, double(DayOf(year, month, day)), QStringLiteral("yyyy-mm-dd"));
    }
    Biff8File file;
};

enum class Format { XlsxSharedStrings, XlsxInlineStrings, Xls };

// The workbook in `format`, a second sheet after the register's in the .xlsx ones.
QString WriteWorkbook(TransferFolder &folder, Format format) {
    if (format == Format::Xls) {
        XlsSheet sheet;
        FillRegisterSheet(sheet);
        return folder.WriteFile(QStringLiteral("register.xls"), sheet.file.Bytes());
    }
    const QString path = folder.FilePath(QStringLiteral("register.xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = format == Format::XlsxInlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
    XlsxSheet sheet(book, workbook_add_worksheet(book, "登记簿"));
    FillRegisterSheet(sheet);
    lxw_worksheet *other = workbook_add_worksheet(book, "其他");
    worksheet_write_string(other, 0, 0, "企业税号", nullptr);
    worksheet_write_string(other, 1, 0, "91SECOND0000000", nullptr);
    return workbook_close(book) == LXW_NO_ERROR ? path : QString();
}

class WorkbookImport : public ::testing::TestWithParam<Format> {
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
    const QString path = WriteWorkbook(folder, GetParam());
    ASSERT_FALSE(path.isEmpty());
    const ImportSummary summary = Import(path);
    EXPECT_EQ(summary.added, 4);
    EXPECT_EQ(summary.refused, 3);
    ASSERT_EQ(refused.size(), 3) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("第 3 行：企业税号“9.13701E+17”是电子表格"))) << refused[0].toStdString();
    EXPECT_TRUE(refused[1].startsWith(QStringLiteral("第 8 行：购买日期“2052")) && refused[1].contains(QStringLiteral("晚于今天")))
        << refused[1].toStdString();
    EXPECT_TRUE(refused[2].startsWith(QStringLiteral("第 9 行：企业税号“9.5”是电子表格"))) << refused[2].toStdString();
    EXPECT_EQ(folder.Rows(), (QStringList{"91A000000000000|甲|||2026-12-01|14|王五", "370102123456789|旧税号|||||",
                                          "91B000000000000|乙|||2026-12-01|14|", "91C000000000000|12345|||2026-12-02|13|"}));
}

// Tax numbers and phones kept as zero-padded numbers, names and dates computed by formulas:
// what the cells show is what lands.
TEST_P(WorkbookImport, ZeroPaddedNumbersLandAsShownAndFormulasAsTheirSavedResults) {
    SheetWriter *sheet = nullptr;
    XlsSheet xls;
    QString path;
    lxw_workbook *book = nullptr;
    std::unique_ptr<XlsxSheet> xlsx;
    if (GetParam() == Format::Xls) {
        sheet = &xls;
    } else {
        path = folder.FilePath(QStringLiteral("shown.xlsx"));
        lxw_workbook_options options{};
        options.constant_memory = GetParam() == Format::XlsxInlineStrings ? LXW_TRUE : LXW_FALSE;
        book = workbook_new_opt(path.toUtf8().constData(), &options);
        xlsx = std::make_unique<XlsxSheet>(book, workbook_add_worksheet(book, "登记簿"));
        sheet = xlsx.get();
    }
    const char *titles[] = {"企业税号", "企业名称", "联系电话", "购买日期"};
    for (int c = 0; c < 4; ++c)
        sheet->Text(0, c, titles[c]);
    sheet->Formatted(1, 0, 23456789012345, "000000000000000");
    sheet->FormulaText(1, 1, "公式算出的名称");
    sheet->Formatted(1, 2, 88889999, "\"0531-\"00000000");
    sheet->FormulaDate(1, 3, 2026, 12, 1);
    sheet->FormulaText(2, 0, "91370102MA3C00001X");
    sheet->Formatted(2, 2, 53188889999, "000000000000");
    if (GetParam() == Format::Xls)
        path = folder.WriteFile(QStringLiteral("shown.xls"), xls.file.Bytes());
    else
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const ImportSummary summary = Import(path);
    EXPECT_EQ(summary.added, 2) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(folder.Rows(), (QStringList{"023456789012345|公式算出的名称||0531-88889999|2026-12-01|14|",
                                          "91370102MA3C00001X|||053188889999|||"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookImport,
                         ::testing::Values(Format::XlsxSharedStrings, Format::XlsxInlineStrings, Format::Xls),
                         [](const auto &info) {
                             return info.param == Format::Xls                 ? "Xls"
                                    : info.param == Format::XlsxInlineStrings ? "XlsxInlineStrings"
                                                                              : "XlsxSharedStrings";
                         });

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
    folder.AddRow(QStringLiteral("91A000000000000"), QStringLiteral("旧"));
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
    EXPECT_EQ(folder.Rows(), QStringList{"91A000000000000|旧|||||"});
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
