/*
 * Opens a file to import and tells its kind by its first eight bytes, either a workbook (a zip
 * package or a compound file) or delimited text. Text becomes a TextFile with one unnamed sheet,
 * read by CsvReader through UnguardedCsv, which takes the export's formula quote off each field. A
 * workbook becomes a WorkbookFile whose sheets are read through SheetRows, which moves each cell's
 * text and shown form into a CsvRecord. Both hand out RecordSource, so FindHeader and the import
 * read either kind alike.
 */
#include "transfer/import_source.h"

#include "transfer/csv_reader.h"
#include "transfer/formula_guard.h"
#include "transfer/register_import.h"
#include "transfer/workbook_reader.h"

#include <QFileInfo>
#include <fstream>

namespace {

// A zip package or a compound file; OpenWorkbook tells which.
bool IsWorkbookFile(std::istream &in) {
    char magic[8] = {};
    in.read(magic, sizeof magic);
    // A file shorter than eight bytes leaves only gcount bytes in start, and then neither
    // signature matches.
    const std::string start(magic, std::size_t(in.gcount()));
    // A short read sets the stream's fail state, and seekg does nothing on a failed stream.
    // Clearing first makes sure the reader starts at byte 0.
    in.clear();
    in.seekg(0);
    return start.rfind("PK\x03\x04", 0) == 0 || start == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// A CSV's cells with the quote our export put before a text a spreadsheet would run as a
// formula taken off again. A workbook's cells are texts as they stand: a quote there is the
// officer's own.
class UnguardedCsv : public RecordSource {
  public:
    UnguardedCsv(std::istream &in, qint64 size) : csv_(in, size) {}
    bool Next(CsvRecord &record) override {
        if (!csv_.Next(record)) return false;
        // Only fields that start with a quote are passed to UnguardedCell; the text goes through
        // QString as UTF-8 and back.
        for (std::string &field : record.fields)
            if (!field.empty() && field[0] == '\'') field = UnguardedCell(QString::fromStdString(field)).toStdString();
        return true;
    }
    qint64 WorkDone() const override { return csv_.WorkDone(); }
    qint64 TotalWork() const override { return csv_.TotalWork(); }

  private:
    CsvReader csv_;
};

class TextFile : public ImportSource {
  public:
    TextFile(std::unique_ptr<std::ifstream> in, qint64 size) : in_(std::move(in)), size_(size) {}
    bool IsWorkbook() const override { return false; }
    int SheetCount() const override { return 1; }
    QString SheetName(int) const override { return {}; }
    std::unique_ptr<RecordSource> OpenSheet(int) override {
        // Each OpenSheet rewinds the one shared stream, so a second reader opened on this file
        // moves the first reader's position too.
        in_->clear();
        in_->seekg(0);
        return std::make_unique<UnguardedCsv>(*in_, size_);
    }

  private:
    std::unique_ptr<std::ifstream> in_;
    qint64 size_;
};

// A sheet's rows with each cell's text and, where the number format shows it otherwise, what
// it shows.
class SheetRows : public RecordSource {
  public:
    explicit SheetRows(std::unique_ptr<WorkbookSheet> sheet) : sheet_(std::move(sheet)) {}
    bool Next(CsvRecord &record) override {
        // row_ is reused from row to row. Its cells are moved out below and are left empty until
        // the next call fills them.
        if (!sheet_->Next(row_)) return false;
        record.line = row_.line;
        record.tooLong = row_.tooLong;
        // Both vectors are resized to this row's cell count, so no field is left over from a
        // longer earlier row.
        record.fields.resize(row_.cells.size());
        record.shown.resize(row_.cells.size());
        for (std::size_t i = 0; i < row_.cells.size(); ++i) {
            record.fields[i] = std::move(row_.cells[i].text);
            record.shown[i] = std::move(row_.cells[i].shown);
        }
        return true;
    }
    qint64 WorkDone() const override { return sheet_->WorkDone(); }
    qint64 TotalWork() const override { return sheet_->TotalWork(); }

  private:
    std::unique_ptr<WorkbookSheet> sheet_;
    WorkbookRow row_;
};

class WorkbookFile : public ImportSource {
  public:
    explicit WorkbookFile(std::unique_ptr<Workbook> book) : book_(std::move(book)) {}
    bool IsWorkbook() const override { return true; }
    int SheetCount() const override { return book_->SheetCount(); }
    QString SheetName(int sheet) const override { return book_->SheetName(sheet); }
    std::unique_ptr<RecordSource> OpenSheet(int sheet) override {
        return std::make_unique<SheetRows>(book_->OpenSheet(sheet));
    }

  private:
    std::unique_ptr<Workbook> book_;
};

} // namespace

std::unique_ptr<ImportSource> OpenImportSource(const QString &path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto in = std::make_unique<std::ifstream>(absolute.toStdString(), std::ios::binary);
    // The stream's state shows whether the file opened. The path is made absolute and passed to
    // ifstream as UTF-8.
    if (!*in) throw ImportFailure{QStringLiteral("无法打开文件 %1").arg(path)};
    const qint64 size = QFileInfo(path).size();
    // An empty file is refused before the kind check, which would otherwise take it for text.
    if (size == 0) throw ImportFailure{QStringLiteral("文件 %1 是空的").arg(path)};
    if (!IsWorkbookFile(*in)) return std::make_unique<TextFile>(std::move(in), size);
    // OpenWorkbook opens the file again by its path, and the stream in is dropped here.
    return std::make_unique<WorkbookFile>(OpenWorkbook(path));
}
