/*
 * Writes register rows to an .xlsx file through libxlsxwriter, sending each row to disk as it is
 * written. WriteXlsxExport builds a Workbook, writes the bold title row, then pulls each ExportRow
 * from the ExportRows source and hands it to Row. Row picks one of the preset formats from the
 * row's day count and each column's kind, and tracks the widest text seen per column. Close must
 * come last: it sets the column widths, freezes the title row, adds an autofilter over the written
 * rows and closes the file. Any library error becomes an ExportFailure.
 */
#include "transfer/export_writers.h"
#include "transfer/register_export.h"

#include <xlsxwriter.h>

namespace {

// The grid's row colours: yellow past 50 days, with blue text, red past 55.
enum Level { Plain, Over50, Over55, Levels };
// Combined with Level, this indexes formats_; Levels and Kinds serve only as the array bounds.
enum Kind { Text, Date, Number, Kinds };

// A row with no day count is Plain, and so is a count of exactly 50; 51 to 55 give Over50, and 56
// or more give Over55. For example, 55 is Over50 and 56 is Over55.
Level LevelOf(const ExportRow &row) {
    if (!row.dayCount || *row.dayCount <= 50) return Plain;
    return *row.dayCount > 55 ? Over55 : Over50;
}

// Width in a sheet's character units: a Chinese character takes two.
int DisplayWidth(const QString &text) {
    // Any UTF-16 unit at or past 0x80 counts two, so accented Latin letters count double as well,
    // and a surrogate pair counts four. For example, "A1" is 2 wide and three Chinese characters
    // are 6.
    int width = 0;
    for (QChar c : text)
        width += c.unicode() < 0x80 ? 1 : 2;
    return width;
}

class Workbook {
  public:
    // The 8-bit local-encoded path is held in name_ rather than in a temporary, so its bytes live
    // as long as the Workbook that was given the pointer.
    explicit Workbook(const QString &file) : name_(file.toLocal8Bit()) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as written: memory stays flat
        // ZIP64 lets a large export pass the classic zip size limits.
        options.use_zip64 = LXW_TRUE;
        book_ = workbook_new_opt(name_.constData(), &options);
        if (!book_) throw ExportFailure{QStringLiteral("无法建立工作簿")};
        sheet_ = workbook_add_worksheet(book_, "登记簿");
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        // One format is built for each (level, kind) pair, nine in all, so Row picks one by index.
        // Plain formats carry no colours, and only the Date kind gets a number format.
        for (int level = 0; level < Levels; ++level)
            for (int kind = 0; kind < Kinds; ++kind) {
                lxw_format *format = workbook_add_format(book_);
                if (level != Plain) {
                    format_set_bg_color(format, LXW_COLOR_YELLOW);
                    format_set_font_color(format, level == Over55 ? LXW_COLOR_RED : LXW_COLOR_BLUE);
                }
                if (kind == Date) format_set_num_format(format, "yyyy/m/d");
                formats_[level][kind] = format;
            }
    }
    // Reached without Close when an exception is thrown or the export is cancelled; Close nulls
    // book_ so the workbook is never closed twice.
    ~Workbook() {
        if (book_) workbook_close(book_);
    }

    // The title widths seed widths_, so a column is never set narrower than its heading.
    void Titles() {
        for (int c = 0; c < kExportColumns; ++c) {
            Check(worksheet_write_string(sheet_, 0, lxw_col_t(c), kExportTitles[c], bold_));
            widths_[c] = DisplayWidth(QString::fromUtf8(kExportTitles[c]));
        }
    }

    void Row(const ExportRow &row) {
        // last_ starts at 0, the title row, so the first data row is 1; afterwards last_ is the
        // last written row, which the autofilter uses.
        const lxw_row_t at = ++last_;
        // formats_[level] decays to a pointer to that level's Kinds formats, which are then
        // indexed by Kind.
        lxw_format *const *format = formats_[LevelOf(row)];
        for (int c = 0; c < kExportColumns; ++c) {
            const auto col = lxw_col_t(c);
            // When the optional holds a value, the date is written as a number so the sheet can
            // sort it, and the yyyy/m/d format shows it as a date. Otherwise the column falls
            // through to its text.
            if (c == kExportDateColumn && row.day) {
                Check(worksheet_write_number(sheet_, at, col, double(*row.day), format[Date]));
            } else if (c == kExportDayCountColumn && row.dayCount) {
                Check(worksheet_write_number(sheet_, at, col, double(*row.dayCount), format[Number]));
            } else if (row.text[c].isEmpty()) {
                Check(worksheet_write_blank(sheet_, at, col, format[Text]));
            } else {
                Check(
                    worksheet_write_string(sheet_, at, col, row.text[c].toUtf8().constData(), format[Text]));
            }
            // The width counts the text even for columns written as numbers.
            widths_[c] = std::max(widths_[c], DisplayWidth(row.text[c]));
        }
    }

    void Close() {
        for (int c = 0; c < kExportColumns; ++c)
            worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), std::min(widths_[c], 60) + 2, nullptr);
        // Rows below the title scroll while the titles stay visible.
        worksheet_freeze_panes(sheet_, 1, 0);
        worksheet_autofilter(sheet_, 0, 0, last_, kExportColumns - 1);
        // The file is actually written here, so errors surface here. book_ is cleared before the
        // throw, so the destructor does not close the workbook again.
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR) throw ExportFailure{QString::fromUtf8(lxw_strerror(error))};
    }

  private:
    // libxlsxwriter reports a row past the sheet's row limit with this code, so that case gets its
    // own message.
    void Check(lxw_error error) {
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            throw ExportFailure{QStringLiteral("登记簿的行数超过一张工作表能放的行数")};
        if (error != LXW_NO_ERROR) throw ExportFailure{QString::fromUtf8(lxw_strerror(error))};
    }

    QByteArray name_;
    lxw_workbook *book_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    lxw_format *bold_ = nullptr;
    // These formats belong to book_.
    lxw_format *formats_[Levels][Kinds] = {};
    int widths_[kExportColumns] = {};
    lxw_row_t last_ = 0;
};

} // namespace

// Returns the number of rows written, or -1 when the progress callback returns false. The callback
// runs every kExportProgressEvery rows with the count so far and rows.Total(). On -1, the
// destructor still closes the partial workbook.
qint64 WriteXlsxExport(const QString &file, ExportRows &rows, const ExportProgress &progress) {
    Workbook book(file);
    book.Titles();
    // The same row object is refilled by each Next call.
    ExportRow row;
    qint64 done = 0;
    while (rows.Next(row)) {
        book.Row(row);
        ++done;
        if (progress && done % kExportProgressEvery == 0 && !progress(done, rows.Total())) return -1;
    }
    book.Close();
    return done;
}
