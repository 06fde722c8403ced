/*
 * Tests that ExportRegister writes the register as CSV or .xlsx in the alert view's order. Each
 * export must import back through ImportRegister to the same rows. A refused, failed or cancelled
 * export must leave no partial file. The fixture seeds four rows whose names need quoting, one of
 * them without a purchase date, and Read returns a file's bytes. For workbooks, ReadSheet unpacks
 * styles.xml and sheet1.xml with the external unzip tool. It resolves each cell's style index
 * through cellXfs to a font, fill and number format, so tests can check values and colours as a
 * spreadsheet draws them.
 */
#include "transfer/register_export.h"
#include "transfer/register_import.h"
#include "transfer_files.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// A fixed day keeps the expected dates and day counts stable. Each seeded row's day count equals
// its offset from kToday.
const qint64 kToday = DayOf(2026, 12, 15);

class RegisterExport : public ::testing::Test {
  protected:
    void SetUp() override {
        // Rows in an order unlike the purchase dates, with texts a file must quote.
        folder.AddRow(QStringLiteral("91NEW0000000000"), QStringLiteral("新,公司"), kToday - 3, 3);
        folder.AddRow(QStringLiteral("91OLD0000000000"), QStringLiteral("老 \"字号\"\r\n二行"), kToday - 60, 60);
        folder.AddRow(QStringLiteral("91MID0000000000"), QStringLiteral(" 前后空格 "), kToday - 52, 52);
        folder.AddRow(QStringLiteral("91NODATE0000000"));
        // Fills the legal person, phone and manager columns on one row only, so the output shows
        // both filled and empty columns.
        folder.Exec(
            QStringLiteral("update dat set frxm='张三', lxdh='010-1234', glry='王五' where qysh='91OLD0000000000'"));
    }
    QByteArray Read(const QString &name) {
        QFile file(folder.FilePath(name));
        // Empty when the file is missing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TransferFolder folder;
};

TEST_F(RegisterExport, CsvIsUtf8WithByteOrderMarkInTheAlertViewsOrder) {
    // The returned count is the number of rows written.
    EXPECT_EQ(ExportRegister(folder.Register(), folder.FilePath(QStringLiteral("out.csv"))), 4);
    const QByteArray csv = Read(QStringLiteral("out.csv"));
    // Expected output: a UTF-8 byte order mark, then the title row. After it come the no-date row
    // first and then the rows from oldest to newest purchase. Quoted fields double their inner
    // quotes, and dates are written yyyy-mm-dd, so kToday - 60 appears as 2026-10-16.
    const QByteArray expected =
        "\xEF\xBB\xBF" +
        QStringLiteral("企业税号,企业名称,法人姓名,购买日期,购买天数,管理人员,联系电话\r\n"
                       "91NODATE0000000,,,,,,\r\n"
                       "91OLD0000000000,\"老 \"\"字号\"\"\r\n二行\",张三,2026-10-16,60,王五,010-1234\r\n"
                       "91MID0000000000,\" 前后空格 \",,2026-10-24,52,,\r\n"
                       "91NEW0000000000,\"新,公司\",,2026-12-12,3,,\r\n")
            .toUtf8();
    EXPECT_EQ(csv, expected);
}

TEST_F(RegisterExport, RoundTripIntoAnEmptyRegisterGivesTheSameRows) {
    ExportRegister(folder.Register(), folder.FilePath(QStringLiteral("out.csv")));
    TransferFolder empty;
    ImportOptions options;
    // Importing with the same today makes the recomputed day counts equal the exported ones.
    options.today = kToday;
    const ImportSummary summary =
        ImportRegister(empty.Register(), folder.FilePath(QStringLiteral("out.csv")), options);
    EXPECT_EQ(summary.added, 4);
    EXPECT_EQ(summary.refused, 0);
    // Sorted, because the import may insert in a different order from the register's listing.
    QStringList before = folder.Rows(), after = empty.Rows();
    before.sort();
    after.sort();
    EXPECT_EQ(after, before);
}

// Texts a spreadsheet program would run as formulas, and how the CSV writes them.
struct FormulaCell {
    const char *text;
    const char *written; // the CSV field
};

TEST(CsvExport, FormulaTextsAreWrittenAsTextsAndComeBackExactly) {
    // A name starting with =, +, -, @, tab or CR gets an apostrophe in front. A name already
    // starting with an apostrophe before a formula character gets a second one, while "'plain
    // quote" and "a=b" stay as they are. Normal CSV quoting still applies on top, so "\tTAB" is
    // written as "'<tab>TAB" inside quotes.
    const FormulaCell cells[] = {
        {"=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
        {"+86 10 1234", "'+86 10 1234"},
        {"-3", "'-3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "\"'\tTAB\""},
        {"\rCR", "\"'\rCR\""},
        {"'=already quoted", "''=already quoted"},
        {"'plain quote", "'plain quote"},
        {"a=b", "a=b"},
    };
    TransferFolder folder;
    int n = 0;
    for (const FormulaCell &cell : cells)
        folder.AddRow(QStringLiteral("91F000000000000%1").arg(++n), QString::fromUtf8(cell.text));
    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    ASSERT_EQ(ExportRegister(folder.Register(), path), n);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    n = 0;
    // Matching from the tax number to the next comma checks that the text sits exactly in the name
    // column.
    for (const FormulaCell &cell : cells)
        EXPECT_TRUE(csv.contains("91F000000000000" + QByteArray::number(++n) + "," + cell.written + ","))
            << cell.written << "\n" << csv.toStdString();

    TransferFolder empty;
    ImportOptions options;
    options.today = kToday;
    // The import must drop only the apostrophe the export added, so every name, "'=already quoted"
    // included, comes back unchanged.
    const ImportSummary summary = ImportRegister(empty.Register(), path, options);
    EXPECT_EQ(summary.added, n);
    QStringList before = folder.Rows(), after = empty.Rows();
    before.sort();
    after.sort();
    EXPECT_EQ(after, before);
}

// A workbook's cell is a text as it stands: a quote in front is the officer's own, never one an
// export put there to keep a spreadsheet from running it.
TEST(WorkbookExport, QuotesAndFormulaTextsComeBackExactly) {
    // A workbook cell stores these as typed text with no apostrophe added, so the import must keep
    // any leading apostrophe as part of the name.
    const char *names[] = {"'=撇号等号名称", "=公式名称", "'普通撇号", "''=两个撇号", "+86 10 1234"};
    TransferFolder folder;
    int n = 0;
    for (const char *name : names)
        folder.AddRow(QStringLiteral("91F000000000000%1").arg(++n), QString::fromUtf8(name));
    const QString path = folder.FilePath(QStringLiteral("out.xlsx"));
    ASSERT_EQ(ExportRegister(folder.Register(), path), n);
    TransferFolder empty;
    ImportOptions options;
    options.today = kToday;
    EXPECT_EQ(ImportRegister(empty.Register(), path, options).added, n);
    QStringList before = folder.Rows(), after = empty.Rows();
    before.sort();
    after.sort();
    EXPECT_EQ(after, before);
}

TEST_F(RegisterExport, UnknownExtensionIsRefusedAndNothingWritten) {
    // An extension the export does not write must throw before any file is created.
    EXPECT_THROW(ExportRegister(folder.Register(), folder.FilePath(QStringLiteral("out.txt"))),
                 ExportFailure);
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("out.txt"))));
}

TEST_F(RegisterExport, AFailedWriteLeavesNoPartOfAFileAndTheOldFileWhole) {
    // A register the engine cannot list fails half way through the export.
    const QString path = folder.FilePath(QStringLiteral("out.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old export");
    old.close();
    // Without the dat table the register cannot be listed, so the export throws after it has
    // started.
    folder.Exec(QStringLiteral("drop table dat"));
    EXPECT_ANY_THROW(ExportRegister(folder.Register(), path));
    EXPECT_EQ(Read(QStringLiteral("out.csv")), QByteArray("old export"));
    // Hidden files are counted too, so any file left beside the two expected ones would fail this.
    EXPECT_EQ(QDir(folder.FilePath(QString())).entryList(QDir::Files | QDir::Hidden).size(),
              2); // dat.sqlite, out.csv
}

TEST_F(RegisterExport, AFolderThatCannotBeWrittenIsReported) {
    // The folder "none" does not exist, so the file cannot be created.
    EXPECT_THROW(ExportRegister(folder.Register(), folder.FilePath(QStringLiteral("none/out.xlsx"))),
                 ExportFailure);
}

TEST_F(RegisterExport, CancellingLeavesNoFile) {
    // 2500 rows make the export call its progress callback. A callback returning false cancels,
    // and the export returns -1.
    for (int i = 0; i < 2500; ++i)
        folder.AddRow(QStringLiteral("T%1").arg(i));
    const QString path = folder.FilePath(QStringLiteral("out.xlsx"));
    EXPECT_EQ(ExportRegister(folder.Register(), path, [](qint64, qint64) { return false; }), -1);
    EXPECT_FALSE(QFile::exists(path));
    // Only dat.sqlite may remain.
    EXPECT_EQ(QDir(folder.FilePath(QString())).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// --- the workbook read back

// One cell as a spreadsheet shows it: its value and the style it is drawn with.
struct Cell {
    QString value;
    // True when the cell has no t attribute, i.e. it is numeric.
    bool number = false;
    bool bold = false;
    QString font; // RGB of the text, empty for the theme's
    QString fill; // RGB of a solid fill, empty for none
    QString numberFormat;
};

struct Sheet {
    // Keyed by cell reference, for example "A1". operator[] adds an empty Cell for a reference the
    // sheet lacks.
    QHash<QString, Cell> cells; // by reference, "A1"
    QString sheetXml;
};

// Runs unzip -p to print one member to stdout. If unzip is missing the output is empty, which
// leaves the sheet without cells.
QByteArray Unzipped(const QString &workbook, const char *member) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, QString::fromLatin1(member)});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

// The last six digits of an ARGB colour.
QString Rgb(const QXmlStreamAttributes &attributes) {
    // For example, "FFFF0000" gives "FF0000": the alpha byte is dropped and the result is
    // upper-cased.
    return attributes.value(QStringLiteral("rgb")).toString().right(6).toUpper();
}

Sheet ReadSheet(const QString &workbook) {
    // Indices into fonts and fills, plus the numFmt id, for one cellXfs entry.
    struct Style {
        int font = 0, fill = 0, numFmt = 0;
    };
    QList<Cell> fonts, fills;
    QHash<int, QString> numFmts;
    QList<Style> xfs;
    QXmlStreamReader styles(Unzipped(workbook, "xl/styles.xml"));
    // The last container opened. Font child elements count only inside fonts, and xf entries only
    // inside cellXfs, so cellStyleXfs entries are not mixed into the list that cell s attributes
    // index.
    QString section;
    while (!styles.atEnd()) {
        // It returns false on reaching an end tag; the loop simply carries on until atEnd.
        if (!styles.readNextStartElement()) continue;
        const auto name = styles.name();
        const auto a = styles.attributes();
        if (name == QLatin1String("fonts") || name == QLatin1String("fills") ||
            name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs"))
            section = name.toString();
        else if (name == QLatin1String("numFmt"))
            numFmts[a.value(QStringLiteral("numFmtId")).toInt()] =
                a.value(QStringLiteral("formatCode")).toString();
        else if (name == QLatin1String("font"))
            fonts.append(Cell{});
        else if (name == QLatin1String("b") && section == QLatin1String("fonts"))
            fonts.last().bold = true;
        else if (name == QLatin1String("color") && section == QLatin1String("fonts"))
            fonts.last().font = Rgb(a);
        else if (name == QLatin1String("fill"))
            fills.append(Cell{});
        else if (name == QLatin1String("fgColor"))
            fills.last().fill = Rgb(a);
        else if (name == QLatin1String("xf") && section == QLatin1String("cellXfs"))
            xfs.append({a.value(QStringLiteral("fontId")).toInt(), a.value(QStringLiteral("fillId")).toInt(),
                        a.value(QStringLiteral("numFmtId")).toInt()});
    }
    Sheet sheet;
    sheet.sheetXml = QString::fromUtf8(Unzipped(workbook, "xl/worksheets/sheet1.xml"));
    QXmlStreamReader xml(sheet.sheetXml);
    Cell *cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("c")) {
            cell = &sheet.cells[a.value(QStringLiteral("r")).toString()];
            // QList::value gives a default Style for a missing or out-of-range index. A cell
            // without an s attribute takes index 0.
            const Style style = xfs.value(a.value(QStringLiteral("s")).toInt());
            cell->bold = fonts.value(style.font).bold;
            cell->font = fonts.value(style.font).font;
            cell->fill = fills.value(style.fill).fill;
            cell->numberFormat = numFmts.value(style.numFmt);
            cell->number = a.value(QStringLiteral("t")).isEmpty();
        } else if ((xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) && cell) {
            // The cell guard makes t elements that come before any c element be ignored.
            cell->value = xml.readElementText();
        }
    }
    return sheet;
}

TEST_F(RegisterExport, WorkbookShowsTheRegisterAsTheGridDoes) {
    const QString path = folder.FilePath(QStringLiteral("out.xlsx"));
    ASSERT_EQ(ExportRegister(folder.Register(), path), 4);
    const Sheet sheet = ReadSheet(path);
    ASSERT_FALSE(sheet.cells.isEmpty()) << "no workbook read back (is unzip installed?)";

    // Bold titles, frozen title row, a filter over all the rows, widths set.
    for (const char *ref : {"A1", "D1", "G1"})
        EXPECT_TRUE(sheet.cells[QLatin1String(ref)].bold) << ref;
    EXPECT_EQ(sheet.cells[QStringLiteral("G1")].value, QStringLiteral("联系电话"));
    EXPECT_TRUE(sheet.sheetXml.contains(QStringLiteral("ySplit=\"1\"")));
    EXPECT_TRUE(sheet.sheetXml.contains(QStringLiteral("state=\"frozen\"")));
    // The filter covers A1:G5: one title row and four data rows across seven columns.
    EXPECT_TRUE(sheet.sheetXml.contains(QStringLiteral("<autoFilter ref=\"A1:G5\"/>")));
    EXPECT_TRUE(sheet.sheetXml.contains(QStringLiteral("<cols>")));

    // The alert view's order: no date first, then the oldest purchase.
    EXPECT_EQ(sheet.cells[QStringLiteral("A2")].value, QStringLiteral("91NODATE0000000"));
    EXPECT_EQ(sheet.cells[QStringLiteral("A3")].value, QStringLiteral("91OLD0000000000"));
    EXPECT_EQ(sheet.cells[QStringLiteral("A5")].value, QStringLiteral("91NEW0000000000"));

    // Dates as real dates, day counts as numbers.
    const Cell date = sheet.cells[QStringLiteral("D3")];
    EXPECT_TRUE(date.number);
    // The date cell holds the register's own day number, shown through the yyyy/m/d format.
    EXPECT_EQ(date.value, QString::number(kToday - 60));
    EXPECT_EQ(date.numberFormat, QStringLiteral("yyyy/m/d"));
    EXPECT_TRUE(sheet.cells[QStringLiteral("E3")].number);
    EXPECT_EQ(sheet.cells[QStringLiteral("E3")].value, QStringLiteral("60"));
    EXPECT_EQ(sheet.cells[QStringLiteral("G3")].value, QStringLiteral("010-1234"));

    // Past 55: yellow with red text across the row; past 50: yellow with blue; else plain.
    for (const char *ref : {"A3", "C3", "D3", "E3", "G3"}) {
        EXPECT_EQ(sheet.cells[QLatin1String(ref)].fill, QStringLiteral("FFFF00")) << ref;
        EXPECT_EQ(sheet.cells[QLatin1String(ref)].font, QStringLiteral("FF0000")) << ref;
    }
    // Row 4 is the 52-day row.
    EXPECT_EQ(sheet.cells[QStringLiteral("B4")].fill, QStringLiteral("FFFF00"));
    EXPECT_EQ(sheet.cells[QStringLiteral("B4")].font, QStringLiteral("0000FF"));
    // Row 5, at 3 days, has no fill and the theme's text colour.
    EXPECT_EQ(sheet.cells[QStringLiteral("A5")].fill, QString());
    EXPECT_EQ(sheet.cells[QStringLiteral("A5")].font, QString());
}

} // namespace
