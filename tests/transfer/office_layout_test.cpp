/*
 * Checks that ImportRegister finds the header and data of registers laid out as offices keep them,
 * the same for xlsx, xls and CSV files. OfficeFile is the one writing interface: each test states
 * its cells once through it, and Make picks the format from the test parameter. The fixture's
 * Import saves the file into the TransferFolder and imports it into that folder's register,
 * gathering refused lines as text, while FailureOf returns the ImportFailure message instead. The
 * OfficeTitles tests call ReadImportHeader directly on single header rows.
 */
#include "transfer/import_header.h"
#include "transfer/register_import.h"
#include "biff8_file.h"
#include "transfer_files.h"

#include <gtest/gtest.h>
#include <map>
#include <xlsxwriter.h>

// Registers laid out as offices keep them: a title above the header, instructions on a sheet
// before the data, the offices' own column names, template rows numbered ahead of their content.

namespace {

// A fixed day passed as ImportOptions::today, so the outcome does not depend on the clock.
const qint64 kToday = DayOf(2026, 12, 15);

// A file written in one of the three formats the import reads, a cell at a time.
class OfficeFile {
  public:
    virtual ~OfficeFile() = default;
    // Cells after this go to a new sheet (a workbook's; a text file has only the one).
    virtual void Sheet(const char *name) = 0;
    virtual void Text(int row, int column, const char *text) = 0;
    virtual void Number(int row, int column, double value) = 0;
    // A formula whose saved result is the empty text.
    virtual void EmptyFormula(int row, int column) = 0;
    // A title across the first columns of a row (merged in a workbook).
    virtual void Title(int row, const char *text, int columns) = 0;
    // Writes the finished file into the folder and returns its path, or an empty string when
    // saving failed; nothing is written to the file after Save.
    virtual QString Save(TransferFolder &folder) = 0;
};

class XlsxFile : public OfficeFile {
  public:
    // The workbook is first written in a private temporary directory and copied into the folder by
    // Save; book_ stays open until Save or the destructor closes it.
    XlsxFile() : path_(dir_.filePath(QStringLiteral("office.xlsx"))), book_(workbook_new(path_.toUtf8().constData())) {}
    ~XlsxFile() override {
        // Save sets book_ to null after closing it, so the destructor closes only a workbook that
        // was never saved.
        if (book_) workbook_close(book_);
    }
    // Each call adds a sheet and makes it current; later cells go to the newest sheet.
    void Sheet(const char *name) override { sheet_ = workbook_add_worksheet(book_, name); }
    void Text(int row, int column, const char *text) override {
        worksheet_write_string(Current(), lxw_row_t(row), lxw_col_t(column), text, nullptr);
    }
    void Number(int row, int column, double value) override {
        worksheet_write_number(Current(), lxw_row_t(row), lxw_col_t(column), value, nullptr);
    }
    void EmptyFormula(int row, int column) override {
        // The last argument sets the formula's saved result to the empty text, so the cell holds a
        // formula but its value is empty.
        worksheet_write_formula_str(Current(), lxw_row_t(row), lxw_col_t(column), "=IF(A1=\"\",\"\",\"\")", nullptr, "");
    }
    void Title(int row, const char *text, int columns) override {
        // Merges columns 0 to columns - 1 of the row, with the text in the merged cell.
        worksheet_merge_range(Current(), lxw_row_t(row), 0, lxw_row_t(row), lxw_col_t(columns - 1), text, nullptr);
    }
    QString Save(TransferFolder &folder) override {
        const bool saved = workbook_close(book_) == LXW_NO_ERROR;
        book_ = nullptr;
        QFile file(path_);
        return saved && file.open(QIODevice::ReadOnly) ? folder.WriteFile(QStringLiteral("office.xlsx"), file.readAll())
                                                       : QString();
    }

  private:
    lxw_worksheet *Current() {
        // Writing a cell before any Sheet call opens Sheet1, so single-sheet tests need not name
        // one.
        if (!sheet_) Sheet("Sheet1");
        return sheet_;
    }
    QTemporaryDir dir_;
    QString path_;
    lxw_workbook *book_;
    lxw_worksheet *sheet_ = nullptr;
};

// An xls workbook built through Biff8File, whose bytes Save writes into the folder; a title is a
// single cell in column 0, not merged.
class XlsFile : public OfficeFile {
  public:
    void Sheet(const char *name) override { file_.Sheet(QString::fromUtf8(name)); }
    void Text(int row, int column, const char *text) override { file_.Text(row, column, QString::fromUtf8(text)); }
    void Number(int row, int column, double value) override { file_.Number(row, column, value); }
    void EmptyFormula(int row, int column) override { file_.FormulaText(row, column, QString()); }
    void Title(int row, const char *text, int) override { file_.Text(row, 0, QString::fromUtf8(text)); }
    QString Save(TransferFolder &folder) override {
        return folder.WriteFile(QStringLiteral("office.xls"), file_.Bytes());
    }

  private:
    Biff8File file_;
};

// As a spreadsheet saves a sheet as CSV: a formula's empty result as an empty field, a title
// in its first cell.
class CsvFile : public OfficeFile {
  public:
    // Sheet is ignored, so every sheet's cells land on one grid, and a later cell at the same
    // place replaces an earlier one.
    void Sheet(const char *) override {}
    void Text(int row, int column, const char *text) override { cells_[{row, column}] = QString::fromUtf8(text); }
    // With 'g' and 15 digits, a serial number such as 1 is written as 1, not 1.0.
    void Number(int row, int column, double value) override { cells_[{row, column}] = QString::number(value, 'g', 15); }
    void EmptyFormula(int row, int column) override { cells_[{row, column}] = QString(); }
    void Title(int row, const char *text, int) override { Text(row, 0, text); }
    QString Save(TransferFolder &folder) override {
        // The grid's size is the highest row and column written, plus one; cells never written
        // come out as empty fields, so every line has the same number of fields.
        int rows = 0, columns = 0;
        for (const auto &[at, text] : cells_)
            rows = std::max(rows, at.first + 1), columns = std::max(columns, at.second + 1);
        QString csv;
        for (int r = 0; r < rows; ++r) {
            QStringList fields;
            for (int c = 0; c < columns; ++c) {
                const auto it = cells_.find({r, c});
                const QString text = it == cells_.end() ? QString() : it->second;
                // Only a text holding a line break or a comma is put in quotes.
                fields << (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char(','))
                               ? QLatin1Char('"') + text + QLatin1Char('"')
                               : text);
            }
            // Each line ends in CRLF; a row with a cell only in column 0 still has a field for
            // each column.
            csv += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        return folder.WriteFile(QStringLiteral("office.csv"), csv.toUtf8());
    }

  private:
    std::map<std::pair<int, int>, QString> cells_;
};

enum class Format { Xlsx, Xls, Csv };

// Xlsx and Xls by value; any other value gives a CsvFile.
std::unique_ptr<OfficeFile> Make(Format format) {
    if (format == Format::Xlsx) return std::make_unique<XlsxFile>();
    if (format == Format::Xls) return std::make_unique<XlsFile>();
    return std::make_unique<CsvFile>();
}

std::string FormatName(const ::testing::TestParamInfo<Format> &info) {
    return info.param == Format::Xlsx ? "Xlsx" : info.param == Format::Xls ? "Xls" : "Csv";
}

class OfficeLayout : public ::testing::TestWithParam<Format> {
  protected:
    ImportSummary Import(OfficeFile &file) {
        const QString path = file.Save(folder);
        EXPECT_FALSE(path.isEmpty());
        ImportOptions options;
        options.today = kToday;
        // Each refused line is appended as RefusedLineText gives it, in the order the import
        // reports them.
        options.refused = [this](const RefusedLine &line) { refused << RefusedLineText(line); };
        return ImportRegister(folder.Register(), path, options);
    }
    // Returns the ImportFailure message, or an empty string when the import succeeded; any other
    // exception passes through to the test.
    QString FailureOf(OfficeFile &file) {
        try {
            Import(file);
        } catch (const ImportFailure &failure) {
            return failure.message;
        }
        return {};
    }
    TransferFolder folder;
    QStringList refused;
};

// A register as an office keeps it: a merged title, a blank row, the date it was drawn up, the
// office's own column names, a serial number first and remarks last; rows numbered ahead and
// filled with formulas that give nothing.
void WriteOfficeRegister(OfficeFile &file) {
    file.Title(0, "2026年某分局发票购买登记表", 8);
    file.Text(2, 0, "制表日期：2026年12月");
    const char *titles[] = {"序号", "纳税人识别号", "纳税人名称", "法定代表人", "联系电话", "购买日期", "专管员", "备注"};
    for (int c = 0; c < 8; ++c)
        file.Text(3, c, titles[c]);
    file.Number(4, 0, 1);
    file.Text(4, 1, "91370100MA3C60000W"), file.Text(4, 2, "甲商贸"), file.Text(4, 3, "张三");
    file.Text(4, 4, "053188889999"), file.Text(4, 5, "2026/12/1"), file.Text(4, 6, "王五"), file.Text(4, 7, "新户");
    file.Number(5, 0, 2);
    file.Text(5, 1, "12345678901234"), file.Text(5, 2, "税号丢了一位");
    // Rows 6 to 8 hold only their serial numbers 3 to 5 and empty formulas; the import must take
    // them as blank, neither adding nor refusing them.
    for (int r = 6; r < 9; ++r) {
        file.Number(r, 0, r - 3);
        for (int c = 1; c < 7; ++c)
            file.EmptyFormula(r, c);
    }
    // Row 9 gives a second valid row after the template rows, so reading must go on past them.
    file.Number(9, 0, 6);
    file.Text(9, 1, "913701020000016000"), file.Text(9, 2, "乙");
}

TEST_P(OfficeLayout, TheHeaderBelowATitleIsFoundItsRowSaidAndTemplateRowsAreBlank) {
    const std::unique_ptr<OfficeFile> file = Make(GetParam());
    WriteOfficeRegister(*file);
    const ImportSummary summary = Import(*file);
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(summary.refused, 1);
    // The spreadsheet's own row numbers; the numbered rows with nothing else are no lines.
    EXPECT_EQ(refused, QStringList{QStringLiteral("第 6 行：税号只有 14 位，可能被电子表格截断")});
    // headerLine counts from 1, so row 3 gives 4.
    EXPECT_EQ(summary.headerLine, 4);
    // The serial and remarks columns match no register column and are listed in the order of the
    // header.
    EXPECT_EQ(summary.unknownColumns, (QStringList{"序号", "备注"}));
    const QString text = ImportSummaryText(summary);
    EXPECT_TRUE(text.contains(QStringLiteral("标题行是第 4 行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("未识别的列已忽略：序号、备注"))) << text.toStdString();
    // Each register row's fields are joined by |; the purchase date 2026/12/1 is stored as
    // 2026-12-01, and the second row's empty fields are the columns its line left out.
    EXPECT_EQ(folder.Rows(), (QStringList{"91370100MA3C60000W|甲商贸|张三|053188889999|2026-12-01|14|王五",
                                          "913701020000016000|乙|||||"}));
}

TEST_P(OfficeLayout, AHeaderPastTheTenthRowIsNotLookedFor) {
    const std::unique_ptr<OfficeFile> file = Make(GetParam());
    for (int r = 0; r < 10; ++r)
        file->Text(r, 0, "说明");
    // Rows 0 to 9 are filler, so the header on row 10 is the 11th line, one past the ten that are
    // searched.
    file->Text(10, 0, "企业税号");
    file->Text(11, 0, "91370100MA3C60000W");
    EXPECT_TRUE(FailureOf(*file).contains(QStringLiteral("没有找到标题行：前 10 行里"))) << FailureOf(*file).toStdString();
    EXPECT_TRUE(folder.Rows().isEmpty());
}

TEST_P(OfficeLayout, AHeaderWithoutTheTaxNumberNamesItsRow) {
    const std::unique_ptr<OfficeFile> file = Make(GetParam());
    file->Title(0, "登记表", 2);
    file->Text(1, 0, "企业名称"), file->Text(1, 1, "联系电话");
    file->Text(2, 0, "甲"), file->Text(2, 1, "0531");
    const QString message = FailureOf(*file);
    EXPECT_TRUE(message.contains(QStringLiteral("第 2 行的标题行缺少“企业税号”列"))) << message.toStdString();
}

TEST_P(OfficeLayout, ARowPastTheSizeARowMayHaveIsRefusedByItsLine) {
    const std::unique_ptr<OfficeFile> file = Make(GetParam());
    file->Text(0, 0, "企业税号"), file->Text(0, 1, "企业名称");
    file->Text(1, 0, "91370100MA3C60000W"), file->Text(1, 1, "甲");
    // Texts no longer than a workbook's cell may hold, together past what a row may.
    std::string long_;
    for (int i = 0; i < 30000; ++i)
        long_ += "乙";
    for (int c = 1; c <= 40; ++c)
        file->Text(2, c, long_.c_str());
    file->Text(3, 0, "91350100M000100Y43"), file->Text(3, 1, "丙");
    const ImportSummary summary = Import(*file);
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(refused, QStringList{QStringLiteral("第 3 行：这一行太长，不像登记簿的一行")});
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeLayout, ::testing::Values(Format::Xlsx, Format::Xls, Format::Csv), FormatName);

// Runs the OfficeLayout fixture on the two workbook formats alone, since a CsvFile keeps a single
// sheet.
class WorkbookSheets : public OfficeLayout {};

TEST_P(WorkbookSheets, TheFirstSheetWithAKnownHeaderIsReadAndNamed) {
    const std::unique_ptr<OfficeFile> file = Make(GetParam());
    // An instructions sheet with no header comes first, then a sheet with short titles, then
    // another sheet with a header; only the second sheet is read, so the third sheet's row is
    // never imported.
    file->Sheet("填表说明");
    file->Text(0, 0, "请在“登记簿”表中填写，税号一列设为文本。");
    file->Text(1, 0, "管理人员填写专管员姓名。");
    file->Sheet("登记簿");
    file->Text(0, 0, "税号"), file->Text(0, 1, "名称");
    file->Text(1, 0, "91370100MA3C60000W"), file->Text(1, 1, "甲");
    file->Sheet("汇总");
    file->Text(0, 0, "企业税号");
    file->Text(1, 0, "91350100M000100Y43");
    const ImportSummary summary = Import(*file);
    EXPECT_EQ(summary.sheet, QStringLiteral("登记簿"));
    EXPECT_TRUE(ImportSummaryText(summary).contains(QStringLiteral("读取的是工作表“登记簿”")));
    EXPECT_EQ(folder.Rows(), QStringList{"91370100MA3C60000W|甲|||||"});
}

TEST_P(WorkbookSheets, NoSheetWithAHeaderRefusesTheWorkbook) {
    const std::unique_ptr<OfficeFile> file = Make(GetParam());
    // Neither sheet has a header row: the first holds only text, the second a tax number where a
    // title would be.
    file->Sheet("说明");
    file->Text(0, 0, "空表");
    file->Sheet("数据");
    file->Text(0, 0, "91370100MA3C60000W");
    EXPECT_TRUE(FailureOf(*file).contains(QStringLiteral("没有找到标题行")));
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookSheets, ::testing::Values(Format::Xlsx, Format::Xls), FormatName);

// The names offices give the register's columns.
struct TitleCase {
    const char *title;
    // The column a title should name, as an index into header.position.
    int column; // an ImportColumn, or -1 for a title that is no column of the register
};

TEST(OfficeTitles, NameTheirColumns) {
    const TitleCase cases[] = {
        {"税号", int(ImportColumn::Qysh)},
        {"纳税人识别号", int(ImportColumn::Qysh)},
        {"统一社会信用代码", int(ImportColumn::Qysh)},
        {"纳税人识别号（统一社会信用代码）", int(ImportColumn::Qysh)},
        {" 税　号 *", int(ImportColumn::Qysh)},
        {"ＱＹＳＨ", int(ImportColumn::Qysh)},
        {"纳税人名称", int(ImportColumn::Qymc)},
        {"法人", int(ImportColumn::Frxm)},
        {"法定代表人", int(ImportColumn::Frxm)},
        {"电话", int(ImportColumn::Lxdh)},
        {"联系电话：", int(ImportColumn::Lxdh)},
        {"税收管理员", int(ImportColumn::Glry)},
        {"管理员", int(ImportColumn::Glry)},
        {"专管员", int(ImportColumn::Glry)},
        {"购票日期", int(ImportColumn::Gmrq)},
        {"税号说明", -1},
        {"备注", -1},
    };
    // Each title forms a one-cell header, so a recognised title puts its column at position 0; the
    // loop finds which ImportColumn that is, and an unrecognised title must instead land in
    // unknown.
    for (const TitleCase &c : cases) {
        const ImportHeader header = ReadImportHeader({c.title});
        int column = -1;
        for (int i = 0; i < int(ImportColumn::Count); ++i)
            if (header.position[i] == 0) column = i;
        EXPECT_EQ(column, c.column) << c.title;
        // unknown is empty exactly when the title was recognised.
        EXPECT_EQ(header.unknown.isEmpty(), c.column >= 0) << c.title;
    }
}

TEST(OfficeTitles, ASecondNameOfAColumnIsIgnoredAndListed) {
    // Two titles for the tax number: the first, at position 0, is taken, and the later one is
    // listed as unknown.
    const ImportHeader header = ReadImportHeader({"税号", "企业名称", "统一社会信用代码"});
    EXPECT_EQ(header.At(ImportColumn::Qysh), 0);
    EXPECT_EQ(header.unknown, QStringList{"统一社会信用代码"});
}

TEST(CsvLineNumbers, AreTheSpreadsheetsRowsWhateverLineBreaksTheCellsHold) {
    TransferFolder folder;
    const QString path = folder.WriteFile(
        QStringLiteral("in.csv"),
        QStringLiteral("企业税号,企业名称\r\n91370100MA3C60000W,\"两\r\n行\r\n名称\"\r\n,没有税号\r\n\r\n,又没有\r\n").toUtf8());
    ImportOptions options;
    options.today = kToday;
    std::vector<qint64> lines;
    options.refused = [&lines](const RefusedLine &line) { lines.push_back(line.line); };
    ImportRegister(folder.Register(), path, options);
    EXPECT_EQ(lines, (std::vector<qint64>{3, 5}));
}

} // namespace
