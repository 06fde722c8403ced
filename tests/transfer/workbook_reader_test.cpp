#include "biff8_file.h"
#include "raw_xlsx.h"
#include "register_workbook.h"
#include "transfer/workbook_cells.h"
#include "transfer/workbook_reader.h"
#include "transfer/xlsx_parts.h"
#include "transfer_files.h"

#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

using Kind = WorkbookCell::Kind;

std::vector<WorkbookRow> ReadSheet(const QString &path, int index = 0) {
    const auto sheet = OpenWorkbook(path)->OpenSheet(index);
    std::vector<WorkbookRow> rows;
    for (WorkbookRow row; sheet->Next(row);)
        rows.push_back(row);
    return rows;
}

QString ReadFailure(const QString &path) {
    try {
        ReadSheet(path);
    } catch (const WorkbookError &error) {
        return error.message;
    }
    return QStringLiteral("(read without complaint)");
}

// One cell as a record of its own kind holds it, and what the reader makes of it.
struct CellCase {
    const char *name;
    std::function<void(Biff8File &, int row)> write;
    Kind kind;
    const char *text;
    const char *shown; // "" where the shown text is the text
    bool formula;
};

void PrintTo(const CellCase &c, std::ostream *os) {
    *os << c.name;
}

const QString k15Zeros = QStringLiteral("000000000000000");
const QString kPhoneFormat = QStringLiteral("\"0531-\"00000000");

const CellCase kXlsCells[] = {
    {"SharedString", [](Biff8File &f, int r) { f.Text(r, 0, QStringLiteral("企业名称")); }, Kind::Text, "企业名称", "", false},
    {"LabelOfOneByteCharacters", [](Biff8File &f, int r) { f.Label(r, 0, QStringLiteral("Plain label é")); }, Kind::Text, "Plain label é", "", false},
    {"LabelOfTwoByteCharacters", [](Biff8File &f, int r) { f.Label(r, 0, QStringLiteral("标签文字")); }, Kind::Text, "标签文字", "", false},
    {"EightByteNumber", [](Biff8File &f, int r) { f.Number(r, 0, 9.5); }, Kind::Number, "9.5", "", false},
    {"PackedWholeNumber", [](Biff8File &f, int r) { f.Packed(r, 0, 370102); }, Kind::Number, "370102", "", false},
    {"PackedNegative", [](Biff8File &f, int r) { f.Packed(r, 0, -7); }, Kind::Number, "-7", "", false},
    {"PackedHundredths", [](Biff8File &f, int r) { f.Packed(r, 0, 12.34); }, Kind::Number, "12.34", "", false},
    {"PackedTopOfADouble", [](Biff8File &f, int r) { f.Packed(r, 0, 0.5); }, Kind::Number, "0.5", "", false},
    {"PackedDate", [](Biff8File &f, int r) { f.Date(r, 0, double(DayOf(2026, 12, 1))); }, Kind::Date, "2026/12/1", "", false},
    {"ZeroPaddedNumber", [](Biff8File &f, int r) { f.Formatted(r, 0, 23456789012345, k15Zeros); }, Kind::Number,
     "23456789012345", "023456789012345", false},
    {"PhoneInAFormatWithAPrefix", [](Biff8File &f, int r) { f.Formatted(r, 0, 88889999, kPhoneFormat); }, Kind::Number,
     "88889999", "0531-88889999", false},
    {"ZeroPaddedNumberAlreadyLongEnough", [](Biff8File &f, int r) { f.Formatted(r, 0, 123456789012345, k15Zeros); },
     Kind::Number, "123456789012345", "", false},
    {"FormulaGivingText", [](Biff8File &f, int r) { f.FormulaText(r, 0, QStringLiteral("0531-88889999")); }, Kind::Text,
     "0531-88889999", "", true},
    {"FormulaGivingANumber", [](Biff8File &f, int r) { f.FormulaNumber(r, 0, 370102123456789); }, Kind::Number,
     "370102123456789", "", true},
    {"FormulaGivingADate", [](Biff8File &f, int r) { f.FormulaNumber(r, 0, double(DayOf(2026, 1, 31)), QStringLiteral("yyyy-mm-dd")); },
     Kind::Date, "2026/1/31", "", true},
    {"FormulaGivingAZeroPaddedNumber", [](Biff8File &f, int r) { f.FormulaNumber(r, 0, 531, QStringLiteral("0000")); },
     Kind::Number, "531", "0531", true},
    {"FormulaGivingABoolean", [](Biff8File &f, int r) { f.FormulaBoolean(r, 0, true); }, Kind::Boolean, "TRUE", "", true},
    {"FormulaGivingAnError", [](Biff8File &f, int r) { f.FormulaError(r, 0, 0x2A); }, Kind::Error, "#N/A", "", true},
};

class XlsCells : public ::testing::TestWithParam<CellCase> {};

// Each between two rows of other records, so that a record read too far or too short shows.
TEST_P(XlsCells, AreReadAsTheCellShowsThem) {
    TransferFolder folder;
    Biff8File file;
    file.Text(0, 0, QStringLiteral("上"));
    GetParam().write(file, 1);
    file.Label(1, 1, QStringLiteral("右"));
    file.Packed(2, 0, 1);
    const auto rows = ReadSheet(folder.WriteFile(QStringLiteral("cell.xls"), file.Bytes()));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].line, 2);
    ASSERT_EQ(rows[1].cells.size(), 2u);
    const WorkbookCell &cell = rows[1].cells[0];
    EXPECT_EQ(cell.kind, GetParam().kind);
    EXPECT_EQ(cell.text, GetParam().text);
    EXPECT_EQ(cell.shown, GetParam().shown);
    EXPECT_EQ(cell.formula, GetParam().formula);
    EXPECT_EQ(rows[1].cells[1].text, "右");
    EXPECT_EQ(rows[2].cells.at(0).text, "1");
}

INSTANTIATE_TEST_SUITE_P(Records, XlsCells, ::testing::ValuesIn(kXlsCells),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(XlsSheets, PackedRunsLongSharedStringsAndEmptyFormulaRowsReadAsAProgramSavesThem) {
    TransferFolder folder;
    Biff8File file;
    const QString longText(9000, QChar(0x4E2D)); // 18,000 bytes: continued over three records
    file.Text(0, 0, QStringLiteral("企业税号"));
    file.Text(0, 1, longText);
    // Wide characters first, then a run of narrow ones the next record holds one byte each.
    const QString mixedText = QStringLiteral("中文") + QString(9000, QLatin1Char('a'));
    file.Text(0, 2, mixedText);
    file.Text(0, 3, QStringLiteral("after"));
    file.PackedRun(1, 1, {1, 2.5, -3, 1e6});
    file.FormulaText(2, 0, {}); // a template row: a formula giving ""
    file.FormulaText(2, 1, {});
    file.Text(3, 0, QStringLiteral("末"));
    const auto rows = ReadSheet(folder.WriteFile(QStringLiteral("run.xls"), file.Bytes()));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells.at(1).text, longText.toStdString());
    EXPECT_EQ(rows[0].cells.at(2).text, mixedText.toStdString());
    EXPECT_EQ(rows[0].cells.at(3).text, "after");
    ASSERT_EQ(rows[1].cells.size(), 5u);
    EXPECT_EQ(rows[1].cells[0].kind, Kind::Empty);
    EXPECT_EQ(rows[1].cells[1].text, "1");
    EXPECT_EQ(rows[1].cells[2].text, "2.5");
    EXPECT_EQ(rows[1].cells[3].text, "-3");
    EXPECT_EQ(rows[1].cells[4].text, "1000000");
    EXPECT_EQ(rows[2].line, 4);
}

TEST(XlsSheets, AreListedByNameAndEachReadOnItsOwnOnTheWorkbooksDayScale) {
    TransferFolder folder;
    Biff8File file;
    file.Use1904();
    file.Sheet(QStringLiteral("填表说明"));
    file.Label(0, 0, QStringLiteral("请从第二张表填起"));
    file.Sheet(QStringLiteral("登记簿"));
    file.Text(0, 0, QStringLiteral("企业税号"));
    file.Date(1, 0, double(DayOf(2026, 12, 1) - 1462));
    const QString path = folder.WriteFile(QStringLiteral("sheets.xls"), file.Bytes());
    const auto book = OpenWorkbook(path);
    ASSERT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(book->SheetName(0), QStringLiteral("填表说明"));
    EXPECT_EQ(book->SheetName(1), QStringLiteral("登记簿"));
    EXPECT_EQ(ReadSheet(path, 0).at(0).cells.at(0).text, "请从第二张表填起");
    const auto rows = ReadSheet(path, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells.at(0).text, "企业税号");
    EXPECT_EQ(rows[1].cells.at(0).text, "2026/12/1");
}

// The cells a spreadsheet library writes into an .xlsx, read as the cell shows them.
TEST(XlsxSheets, ShowZeroPaddedNumbersAndFormulaResultsOnEverySheet) {
    TransferFolder folder;
    const QString path = folder.FilePath(QStringLiteral("shown.xlsx"));
    const auto [book, sheet, zeros, phone, date] = NewRegisterWorkbook(path, "说明", "请填第二张表");
    worksheet_write_number(sheet, 0, 0, 23456789012345, zeros);
    worksheet_write_number(sheet, 0, 1, 88889999, phone);
    worksheet_write_formula_num(sheet, 0, 2, "=DATE(2026,1,31)", date, double(DayOf(2026, 1, 31)));
    worksheet_write_formula_str(sheet, 0, 3, "=TRIM(\" 甲 \")", nullptr, "甲");
    worksheet_write_formula_num(sheet, 0, 4, "=531", zeros, 531);
    worksheet_write_number(sheet, 0, 5, 9.5, zeros); // a fraction shows as the number
    worksheet_write_formula_str(sheet, 1, 0, "=\"\"", nullptr, "");
    worksheet_write_string(sheet, 2, 0, "末", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const auto workbook = OpenWorkbook(path);
    ASSERT_EQ(workbook->SheetCount(), 2);
    EXPECT_EQ(workbook->SheetName(1), QStringLiteral("登记簿"));
    const auto rows = ReadSheet(path, 1);
    ASSERT_EQ(rows.size(), 2u); // the row of a formula giving "" is left out
    const auto &cells = rows[0].cells;
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0].text, "23456789012345");
    EXPECT_EQ(cells[0].ShownText(), "023456789012345");
    EXPECT_EQ(cells[1].ShownText(), "0531-88889999");
    EXPECT_EQ(cells[2].kind, Kind::Date);
    EXPECT_EQ(cells[2].text, "2026/1/31");
    EXPECT_TRUE(cells[2].formula);
    EXPECT_EQ(cells[3].text, "甲");
    EXPECT_TRUE(cells[3].formula);
    EXPECT_EQ(cells[4].ShownText(), "000000000000531");
    EXPECT_EQ(cells[5].ShownText(), "9.5");
    EXPECT_FALSE(cells[0].formula);
    EXPECT_EQ(rows[1].line, 3);
}

// A byte of the file changed, to what a broken or hostile file holds.
struct BrokenXls {
    const char *name;
    std::function<void(QByteArray &)> spoil;
    const char *message;
};

void PrintTo(const BrokenXls &b, std::ostream *os) {
    *os << b.name;
}

QByteArray SmallXls() {
    Biff8File file;
    file.Text(0, 0, QStringLiteral("企业税号"));
    file.Formatted(1, 0, 23456789012345, k15Zeros);
    file.FormulaText(1, 1, QStringLiteral("甲"));
    return file.Bytes();
}

// The workbook stream starts at sector 2, that is byte 512 * 3.
constexpr int kStream = 1536;

qsizetype Find(const QByteArray &bytes, const QByteArray &what) {
    const qsizetype at = bytes.indexOf(what, kStream);
    if (at < 0) throw std::logic_error("not in the fixture");
    return at;
}

void Put16(QByteArray &bytes, qsizetype at, quint16 value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}
void Put32(QByteArray &bytes, qsizetype at, quint32 value) {
    Put16(bytes, at, quint16(value & 0xFFFF));
    Put16(bytes, at + 2, quint16(value >> 16));
}

const BrokenXls kBrokenXls[] = {
    {"CutInTheMiddle", [](QByteArray &b) { b.truncate(kStream + 100); }, "已损坏"},
    {"ChainLeavesTheFile", [](QByteArray &b) { Put32(b, 512 + 4 * 2, 0x00FFFFFF); }, "扇区链断了"},
    {"AllocationTableOfMoreSectorsThanTheFile", [](QByteArray &b) { Put32(b, 0x2C, 100000); }, "分配表比文件还大"},
    {"StreamSaysItIsHuge", [](QByteArray &b) { Put32(b, 1024 + 128 + 120, 0x7FFFFFFF); }, "不像登记簿"},
    {"FiveVersionBiff", [](QByteArray &b) { Put16(b, kStream + 4, 0x0500); }, "很旧的格式"},
    {"PasswordProtected", [](QByteArray &b) { Put16(b, Find(b, QByteArray("\x42\x00\x02\x00", 4)), 0x002F); }, "密码"},
    {"SharedStringsPastWhatARegisterHolds",
     [](QByteArray &b) { Put32(b, Find(b, QByteArray("\xFC\x00", 2)) + 8, 5000000); }, "文字太多"},
    {"SharedStringsClaimMoreThanTheyHold",
     [](QByteArray &b) { Put32(b, Find(b, QByteArray("\xFC\x00", 2)) + 8, 4000000); }, "记录比它说的短"},
    {"RecordLongerThanTheStream", [](QByteArray &b) { Put16(b, Find(b, QByteArray("\xFC\x00", 2)) + 2, 0xFFFF); },
     "超出了工作簿的末尾"},
    {"SheetOffsetOutsideTheStream",
     [](QByteArray &b) { Put32(b, Find(b, QByteArray("\x85\x00", 2)) + 4, 0x00FFFFFF); }, "找不到工作表的开头"},
};

class BrokenXlsFiles : public ::testing::TestWithParam<BrokenXls> {};

TEST_P(BrokenXlsFiles, AreRefusedWithAReason) {
    TransferFolder folder;
    QByteArray bytes = SmallXls();
    ASSERT_EQ(ReadFailure(folder.WriteFile(QStringLiteral("good.xls"), bytes)), QStringLiteral("(read without complaint)"));
    GetParam().spoil(bytes);
    const QString message = ReadFailure(folder.WriteFile(QStringLiteral("broken.xls"), bytes));
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().message))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenXlsFiles, ::testing::ValuesIn(kBrokenXls),
                         [](const auto &info) { return std::string(info.param.name); });

// A row past a record's size is marked by its line, even when that is all it holds.
TEST(OversizedRows, AreMarkedByTheirLineInEitherFormat) {
    TransferFolder folder;
    Biff8File xls;
    xls.Text(0, 0, QStringLiteral("企业税号"));
    for (int c = 0; c < 40; ++c) // 40 texts of 27,000 bytes
        xls.Text(1, c, QString(9000, QChar(0x4E00 + c)));
    xls.Text(2, 0, QStringLiteral("91B"));
    const QByteArray bigCell = QByteArray(RecordSource::kMaxRecordBytes + 10, 'A');
    const QString xlsx = folder.FilePath(QStringLiteral("big.xlsx")), shared = folder.FilePath(QStringLiteral("shared.xlsx"));
    const QByteArray head = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>企业税号</t></is></c></row>";
    const QByteArray tail = "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>91B</t></is></c></row></sheetData></worksheet>";
    ASSERT_TRUE(WriteRawXlsx(xlsx, {{head + "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>"}, {bigCell},
                                    {"</t></is></c></row>" + tail}}));
    ASSERT_TRUE(WriteRawXlsx(shared, {{head + "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>" + tail}},
                             {{"<sst><si><t>"}, {"&amp;", 3 * qint64(RecordSource::kMaxRecordBytes)}, {"</t></si></sst>"}}));
    for (const QString &path : {folder.WriteFile(QStringLiteral("big.xls"), xls.Bytes()), xlsx, shared}) {
        SCOPED_TRACE(path.toStdString());
        const auto rows = ReadSheet(path);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1].line, 2);
        EXPECT_TRUE(rows[1].tooLong);
        EXPECT_FALSE(rows[0].tooLong || rows[2].tooLong);
        EXPECT_EQ(rows[2].cells.at(0).text, "91B");
    }
}

TEST(HostileXlsx, AMemberUnpackingPastTheLimitIsRefusedAndAnEntityOrATagTooLongToBeOneToo) {
    TransferFolder folder;
    const QString bomb = folder.FilePath(QStringLiteral("bomb.xlsx")), entity = folder.FilePath(QStringLiteral("entity.xlsx"));
    // Rows of nothing: a few megabytes packed, more than the limit unpacked.
    ASSERT_TRUE(WriteRawXlsx(bomb, {{"<worksheet><sheetData>"},
                                    {QByteArray(1 << 20, ' '), (ZipMember::kMaxUnpacked >> 20) + 1},
                                    {"</sheetData></worksheet>"}}));
    ASSERT_TRUE(WriteRawXlsx(entity, {{"<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&#"},
                                      {"0", 100},
                                      {"65;</t></is></c></row></sheetData></worksheet>"}}));
    // An attribute of 20 MB: a tag no writer writes.
    const QString tag = folder.FilePath(QStringLiteral("tag.xlsx"));
    ASSERT_TRUE(WriteRawXlsx(tag, {{"<worksheet><sheetData><row r=\"1\" spans=\""}, {QByteArray(1 << 20, '1'), 20},
                                   {"\"/></sheetData></worksheet>"}}));
    EXPECT_TRUE(ReadFailure(tag).contains(QStringLiteral("已损坏"))) << ReadFailure(tag).toStdString();
    EXPECT_TRUE(ReadFailure(bomb).contains(QStringLiteral("解压后超过"))) << ReadFailure(bomb).toStdString();
    EXPECT_TRUE(ReadFailure(entity).contains(QStringLiteral("已损坏"))) << ReadFailure(entity).toStdString();
}

} // namespace
