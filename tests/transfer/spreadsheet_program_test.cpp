/*
 * Builds a register workbook with libxlsxwriter, has a headless soffice convert it to .xls, and
 * checks that both files read back into the same cell list through OpenWorkbook. Cells turns each
 * file into a flat list of its non-empty cells, so comparing two files is a single list
 * comparison. The test is skipped when no soffice is found on the path.
 */
#include "register_workbook.h"
#include "transfer/workbook_cells.h"
#include "transfer/workbook_reader.h"
#include "transfer_files.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

// Cells of a workbook by sheet and row, as "kind:text|shown" with the formula mark.
QStringList Cells(const QString &path) {
    // Entries follow the order of the sheets, then of the rows that Next yields, then of the
    // columns. So two lists are equal only when the cells match position by position, each written
    // as "sheet line:column kind[f] text|shown".
    QStringList cells;
    const auto book = OpenWorkbook(path);
    for (int s = 0; s < book->SheetCount(); ++s) {
        const auto sheet = book->OpenSheet(s);
        // A single row object is reused, and Next refills it on each call until it returns false
        // after the last row.
        for (WorkbookRow row; sheet->Next(row);)
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const WorkbookCell &cell = row.cells[c];
                // Blank cells are skipped, so padding blanks that one format stores and the other
                // leaves out cannot make the two lists differ.
                if (cell.kind == WorkbookCell::Kind::Empty) continue;
                cells << QStringLiteral("%1 %2:%3 %4%5 %6|%7")
                             .arg(book->SheetName(s))
                             .arg(row.line)
                             .arg(c)
                             .arg(int(cell.kind))
                             .arg(cell.formula ? QStringLiteral("f") : QString())
                             .arg(QString::fromStdString(cell.text), QString::fromStdString(cell.shown));
            }
    }
    return cells;
}

// A workbook a spreadsheet library writes, saved again as .xls by a spreadsheet program run
// without a window: the .xls holds what that program writes (its compound file, packed numbers
// and runs of them, shared strings continued, its formats and cell styles), and reads as the
// .xlsx it came from.
TEST(SpreadsheetProgram, AnXlsItSavesReadsAsTheWorkbookItCameFrom) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // A machine without the program skips the test rather than failing it.
    if (office.isEmpty()) GTEST_SKIP() << "no spreadsheet program installed (scripts/setup installs one)";
    TransferFolder folder;
    const QString xlsx = folder.FilePath(QStringLiteral("register.xlsx"));
    const auto [book, sheet, zeros, phone, date] = NewRegisterWorkbook(xlsx, "填表说明", "2026年某分局发票购买登记表");
    const char *titles[] = {"序号", "企业税号", "企业名称", "联系电话", "购买日期", "购买天数"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
    // 9000 copies of a character that takes 3 bytes in UTF-8, which makes 27000 bytes in a single
    // cell.
    const std::string longName = QString(9000, QChar(0x4E2D)).toStdString(); // past a record
    for (int r = 1; r <= 40; ++r) {
        worksheet_write_number(sheet, lxw_row_t(r), 0, r, nullptr);
        // For r = 1 the stored number is 23456789012346, and the fifteen-zero format shows it as
        // 023456789012346, which is the entry checked below.
        worksheet_write_number(sheet, lxw_row_t(r), 1, 23456789012345.0 + r, zeros);
        worksheet_write_string(sheet, lxw_row_t(r), 2, r == 7 ? longName.c_str() : QStringLiteral("企业%1").arg(r).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 3, 88889999 - r, phone);
        // r % 28 + 1 keeps the day between 1 and 28, so every row holds a valid date.
        lxw_datetime when = {2026, 12, r % 28 + 1, 0, 0, 0};
        worksheet_write_datetime(sheet, lxw_row_t(r), 4, &when, date);
        // The formula is written with its cached result of 14.5, so a reader gets the value
        // without evaluating anything and marks the cell with f.
        worksheet_write_formula_num(sheet, lxw_row_t(r), 5, "=14+0.5", nullptr, 14.5);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    QProcess convert;
    convert.setWorkingDirectory(folder.FilePath({}));
    // UserInstallation points soffice at a profile inside the test folder, so the conversion never
    // uses the user's own profile.
    convert.start(office, {QStringLiteral("--headless"),
                           QStringLiteral("-env:UserInstallation=file://") + folder.FilePath(QStringLiteral("profile")),
                           QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"),
                           folder.FilePath(QStringLiteral("saved")), xlsx});
    ASSERT_TRUE(convert.waitForFinished(120000));
    const QString xls = folder.FilePath(QStringLiteral("saved/register.xls"));
    ASSERT_TRUE(QFile::exists(xls)) << convert.readAllStandardError().toStdString();

    const QStringList fromXlsx = Cells(xlsx), fromXls = Cells(xls);
    // 1 note cell, plus 6 titles, plus 40 rows of 6 cells each, gives 247 entries.
    EXPECT_EQ(fromXlsx.size(), 1 + 6 + 40 * 6);
    EXPECT_EQ(fromXls, fromXlsx);
    EXPECT_TRUE(fromXls.contains(QStringLiteral("登记簿 2:1 2 23456789012346|023456789012346"))) << fromXls.mid(0, 12).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(fromXls.contains(QStringLiteral("登记簿 8:2 1 ") + QString::fromStdString(longName) + QLatin1Char('|')));
}

} // namespace
