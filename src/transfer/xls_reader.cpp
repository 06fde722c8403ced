#include "transfer/workbook_cells.h"
#include "transfer/workbook_reader.h"

#include <QFile>
#include <freexl.h>

namespace {

// FreeXL reads the whole workbook when it opens it; an .xls sheet holds at most 65,536 rows.
class XlsReader : public RecordSource {
  public:
    explicit XlsReader(const QString &path) {
        // FreeXL may answer a broken file with success and no workbook.
        if (freexl_open(QFile::encodeName(path).constData(), &handle_) != FREEXL_OK || !handle_) {
            if (handle_) freexl_close(handle_);
            throw WorkbookError{QStringLiteral("文件不是 .xls 工作簿，或已损坏")};
        }
        if (freexl_select_active_worksheet(handle_, 0) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle_, &rows_, &columns_) != FREEXL_OK) {
            freexl_close(handle_);
            throw WorkbookError{QStringLiteral("工作簿里没有工作表")};
        }
    }
    ~XlsReader() override { freexl_close(handle_); }

    bool Next(CsvRecord &record) override {
        while (row_ < rows_) {
            const unsigned row = row_++;
            record.fields.assign(columns_, std::string());
            record.tooLong = false;
            record.line = qint64(row) + 1;
            bool any = false;
            std::size_t bytes = 0;
            for (unsigned short column = 0; column < columns_; ++column) {
                std::string text = CellText(row, column);
                bytes += text.size();
                if (bytes > kMaxRecordBytes) {
                    record.tooLong = true;
                    break;
                }
                any = any || !text.empty();
                record.fields[column] = std::move(text);
            }
            if (any || record.tooLong) return true;
        }
        return false;
    }
    qint64 WorkDone() const override { return row_; }
    qint64 TotalWork() const override { return rows_; }

  private:
    std::string CellText(unsigned row, unsigned short column) const {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(handle_, row, column, &cell) != FREEXL_OK) return {};
        switch (cell.type) {
        case FREEXL_CELL_INT:
            return NumberCellText(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return NumberCellText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:     // YYYY-MM-DD
        case FREEXL_CELL_DATETIME: // YYYY-MM-DD HH:MM:SS
        case FREEXL_CELL_TIME:
            return cell.value.text_value ? std::string(cell.value.text_value) : std::string();
        default:
            return {};
        }
    }

    const void *handle_ = nullptr;
    unsigned rows_ = 0;
    unsigned short columns_ = 0;
    unsigned row_ = 0;
};

} // namespace

std::unique_ptr<RecordSource> OpenXls(const QString &path) {
    return std::make_unique<XlsReader>(path);
}
