/*
 * Reads .xlsx worksheets row by row behind the Workbook and WorkbookSheet interfaces. XlsxWorkbook
 * opens the archive only long enough to list the sheets through ReadXlsxBook. Each OpenSheet then
 * builds an XlsxSheet that reopens the file, reads the styles and shared strings, and streams the
 * sheet's XML through a ZipMember. Next skips empty rows and returns cells indexed by column. Each
 * cell is converted by the Set*Cell helpers according to its t attribute, style and the workbook's
 * day scale. Progress is measured in unpacked bytes against the member's size.
 */
#include "transfer/workbook_cells.h"
#include "transfer/workbook_formats.h"
#include "transfer/xlsx_parts.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// The last zero-based column of the xlsx grid, 16384 columns in all.
constexpr int kMaxColumn = 16383;

// The column of a cell reference ("C7" is 2); -1 without letters.
int ColumnOf(QStringView reference) {
    // Letters count base 26 with no zero digit: "C" gives 3, so column 2, and "AA" gives 1*26+1 =
    // 27, so column 26. Reading stops at the first non-uppercase character, so a lowercase
    // reference gives -1.
    int column = 0, letters = 0;
    for (QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3) return -1;
    }
    return letters ? column - 1 : -1;
}

// Also when the reader's construction fails half way.
struct ZipDiscard {
    // Discarding rather than closing writes nothing back to the file.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscard>;

Archive OpenArchive(const QString &path) {
    int error = 0;
    // The libzip error code is not reported; any open failure means the file is not an .xlsx.
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive) throw WorkbookError{QStringLiteral("文件不是 .xlsx 工作簿")};
    return archive;
}

// A row with no cells counts as empty too.
bool IsEmpty(const WorkbookRow &row) {
    for (const WorkbookCell &cell : row.cells)
        if (!cell.text.empty()) return false;
    return true;
}

class XlsxSheet : public WorkbookSheet {
  public:
    // Each sheet keeps its own copy of the parts and fills the styles and shared strings from its
    // own archive. archive_ is declared first, so it is opened before anything reads from it.
    XlsxSheet(const QString &path, XlsxParts parts, int index) : archive_(OpenArchive(path)), parts_(std::move(parts)) {
        ReadXlsxCellParts(archive_.get(), parts_);
        name_ = parts_.sheets[std::size_t(index)].member;
        sheet_ = std::make_unique<ZipMember>(archive_.get(), name_);
        if (!sheet_->Found())
            throw WorkbookError{QStringLiteral("工作簿已损坏：缺少工作表“%1”").arg(parts_.sheets[std::size_t(index)].name)};
        xml_.setDevice(sheet_.get());
    }
    // Detaches the reader from the ZipMember before the members are destroyed.
    ~XlsxSheet() override { xml_.setDevice(nullptr); }

    // Loops past empty rows and returns the next row that has text or is marked tooLong. row.line
    // is the r attribute, or the previous number plus one when r is missing or not positive: r=5
    // and then a row without r gives 6. At the end, a read failure or XML error throws instead of
    // returning false.
    bool Next(WorkbookRow &row) override {
        row.cells.clear();
        row.tooLong = false;
        while (!xml_.atEnd()) {
            if (xml_.readNext() == QXmlStreamReader::StartElement && xml_.name() == QLatin1String("row")) {
                const qint64 number = Attribute(QLatin1StringView("r")).toLongLong();
                row_ = number > 0 ? number : row_ + 1;
                row.line = row_;
                ReadRow(row);
                if (row.tooLong || !IsEmpty(row)) return true;
                row.cells.clear();
            }
        }
        if (sheet_->Failed()) XlsxMemberFailed(*sheet_, name_);
        if (xml_.hasError())
            throw WorkbookError{QStringLiteral("工作簿已损坏：工作表在第 %1 行之后无法读出").arg(row_)};
        return false;
    }
    // Progress is in decompressed bytes. TotalWork is 0 when the archive did not record the size.
    qint64 WorkDone() const override { return sheet_->Consumed(); }
    qint64 TotalWork() const override { return sheet_->Size(); }

  private:
    QStringView Attribute(QLatin1StringView name) const {
        for (const QXmlStreamAttribute &attribute : xml_.attributes())
            if (attribute.name() == name) return attribute.value();
        return {};
    }

    // Cells past the record's bytes (or past the last column) are dropped as they come and the
    // row marked, so that it is refused rather than read in part.
    void ReadRow(WorkbookRow &row) {
        // After the row is marked, later cells are still read so the reader moves past them, but
        // they are neither counted nor stored.
        std::size_t bytes = 0;
        int next = 0;
        WorkbookCell cell;
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement && xml_.name() == QLatin1String("row")) return;
            if (token != QXmlStreamReader::StartElement || xml_.name() != QLatin1String("c")) continue;
            const int at = ColumnOf(Attribute(QLatin1StringView("r")));
            // A cell without a usable r takes the column after the previous cell: "B3" followed by
            // a cell without r gives column 2.
            const int column = at >= 0 ? at : next;
            next = column + 1;
            ReadCell(cell);
            // Empty cells neither count toward the bytes nor take a slot, though they still
            // advance next.
            if (row.tooLong || cell.kind == WorkbookCell::Kind::Empty) continue;
            bytes += cell.text.size() + cell.shown.size();
            if (bytes > RecordSource::kMaxRecordBytes || column > kMaxColumn) {
                row.tooLong = true;
                continue;
            }
            // cells grows to the highest column seen, and gaps hold default cells; a later cell in
            // the same column replaces the earlier one.
            if (column >= int(row.cells.size())) row.cells.resize(std::size_t(column) + 1);
            row.cells[std::size_t(column)] = std::move(cell);
            cell = WorkbookCell();
        }
    }

    // The cell the reader stands on; the reader is left at its end.
    void ReadCell(WorkbookCell &cell) {
        // The attributes are taken before the loop, because readNext moves the reader off the c
        // element. A missing s reads as style 0.
        const QString type = Attribute(QLatin1StringView("t")).toString();
        const int style = Attribute(QLatin1StringView("s")).toInt();
        QString value;
        std::string inlineText;
        cell = WorkbookCell();
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement && xml_.name() == QLatin1String("c")) break;
            if (token != QXmlStreamReader::StartElement) continue;
            if (xml_.name() == QLatin1String("v")) {
                value = xml_.readElementText();
            } else if (xml_.name() == QLatin1String("t")) {
                const std::string piece = xml_.readElementText().toStdString();
                // Pieces are appended whole until the text exceeds the record's bytes, then
                // dropped; ReadRow later marks the row too long.
                if (inlineText.size() <= RecordSource::kMaxRecordBytes) inlineText += piece;
            } else if (xml_.name() == QLatin1String("f")) {
                cell.formula = true;
                // Only the cached v value is used; the formula text is skipped.
                xml_.skipCurrentElement();
            } else if (xml_.name() == QLatin1String("rPh")) {
                xml_.skipCurrentElement();
            }
        }
        // Cells are dispatched by t. inlineStr, s and str become text, e an error, and b a boolean
        // true only for "1". d keeps its first 10 characters, the yyyy-mm-dd part, marked as a
        // date.
        if (type == QLatin1String("inlineStr")) return SetTextCell(cell, std::move(inlineText));
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            // An index that is not a number or is out of range leaves the cell empty.
            if (ok && index >= 0 && index < qsizetype(parts_.shared.size()))
                SetTextCell(cell, parts_.shared[std::size_t(index)]);
            return;
        }
        if (type == QLatin1String("str")) return SetTextCell(cell, value.toStdString());
        if (type == QLatin1String("e")) return SetErrorCell(cell, value.toStdString());
        if (type == QLatin1String("b")) return SetBooleanCell(cell, value == QLatin1String("1"));
        if (type == QLatin1String("d")) { // an ISO date
            SetTextCell(cell, value.left(10).toStdString());
            cell.kind = WorkbookCell::Kind::Date;
            return;
        }
        // With no value, the cell stays empty, unless a formula produced it; then it becomes empty
        // text.
        if (value.isEmpty()) {
            if (cell.formula) SetTextCell(cell, {}); // a formula that gives ""
            return;
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A value that does not parse as a number is kept as its text.
        if (!ok) return SetTextCell(cell, value.toStdString());
        const NumberStyle plain;
        // A style index outside the table falls back to the default NumberStyle.
        const NumberStyle &numberStyle =
            style >= 0 && style < int(parts_.styles.size()) ? parts_.styles[std::size_t(style)] : plain;
        SetNumberCell(cell, number, numberStyle, parts_.date1904);
    }

    Archive archive_; // outlives the member read from it
    XlsxParts parts_;
    QString name_;
    std::unique_ptr<ZipMember> sheet_;
    QXmlStreamReader xml_;
    qint64 row_ = 0;
};

class XlsxWorkbook : public Workbook {
  public:
    // The archive is released when the constructor ends; each sheet reopens the path.
    explicit XlsxWorkbook(const QString &path) : path_(path) {
        const Archive archive = OpenArchive(path);
        parts_ = ReadXlsxBook(archive.get());
    }
    int SheetCount() const override { return int(parts_.sheets.size()); }
    // at() throws std::out_of_range on a bad index, whereas OpenSheet checks the index and throws
    // WorkbookError.
    QString SheetName(int index) const override { return parts_.sheets.at(std::size_t(index)).name; }
    std::unique_ptr<WorkbookSheet> OpenSheet(int index) override {
        if (index < 0 || index >= SheetCount()) throw WorkbookError{QStringLiteral("工作簿里没有第 %1 张工作表").arg(index + 1)};
        // The copied parts hold no styles or shared strings yet, so each OpenSheet reads them
        // again.
        return std::make_unique<XlsxSheet>(path_, parts_, index);
    }

  private:
    QString path_;
    XlsxParts parts_;
};

} // namespace

std::unique_ptr<Workbook> OpenXlsxHere(const QString &path) {
    return std::make_unique<XlsxWorkbook>(path);
}
