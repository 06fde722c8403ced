/*
 * XlsWorkbook loads the Workbook stream and reads its globals once. OpenSheet gives each XlsSheet
 * shared pointers to both, plus the offset of that sheet's BOF. XlsSheet walks BIFF records
 * forward from there, gathering one row's cell records until a later row's record arrives, which
 * it leaves for its next call. Records between a nested BOF and its EOF are skipped.
 */
#include "transfer/biff8_records.h"
#include "transfer/compound_file.h"
#include "transfer/number_format.h"
#include "transfer/workbook_cells.h"
#include "transfer/workbook_formats.h"

#include <QHash>
#include <QtEndian>
#include <cmath>
#include <cstring>

// An .xls of our own reading: the compound file's Workbook stream, whole in memory (an .xls
// sheet holds at most 65,536 rows), its globals (formats, cell styles, day scale, sheets,
// shared strings) read once, a sheet's cells a row at a time.

namespace {

constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kGlobalsKind = 0x0005, kWorksheetKind = 0x0010;
// A cell beyond this column marks its row too long rather than widening it.
constexpr int kMaxColumn = 16383;

struct SheetEntry {
    QString name;
    quint32 offset;
};

struct Globals {
    bool date1904 = false;
    std::vector<NumberStyle> styles; // per XF
    std::vector<SheetEntry> sheets;
    std::vector<std::string> shared;
};

// The globals and each sheet must open with a BIFF8 BOF of the expected kind; an older version
// gets the resave message instead.
void CheckBof(const QByteArray &stream, qsizetype at, quint16 kind) {
    BiffRecord record;
    if (!ReadBiffRecord(stream, at, record) || record.type != biff::kBof || record.size < 4)
        BiffBroken(QStringLiteral("找不到工作表的开头"));
    BiffCursor body(stream, record);
    const quint16 version = body.U16(), type = body.U16();
    if (version != kBiff8)
        throw WorkbookError{QStringLiteral("这个 .xls 是很旧的格式，请在电子表格里另存为 .xlsx 再导入")};
    if (type != kind) BiffBroken(QStringLiteral("工作表的开头不对"));
}

// Shared strings beyond these are no register's: a file made to exhaust memory.
constexpr quint32 kMaxSharedCount = 1u << 22;
constexpr qint64 kMaxSharedBytes = qint64(128) << 20;

std::vector<std::string> SharedStrings(BiffCursor &body) {
    body.U32(); // how often they are used
    const quint32 count = body.U32();
    if (count > kMaxSharedCount) throw WorkbookError{QStringLiteral("工作簿里的文字太多，不像登记簿")};
    // Example: a count of 4,000,000 with 300 bytes left reserves only 100 slots.
    std::vector<std::string> strings;
    // Each takes three bytes at least; a count beyond that is not believed.
    strings.reserve(std::min<std::size_t>(count, std::size_t(body.Left() / 3)));
    qint64 total = 0;
    for (quint32 i = 0; i < count; ++i) {
        strings.push_back(body.RichString());
        // Each string adds its length plus 32 toward the cap, so 1,000 strings of 10 bytes count
        // 42,000; many empty strings are bounded too.
        total += qint64(strings.back().size()) + 32;
        if (total > kMaxSharedBytes) throw WorkbookError{QStringLiteral("工作簿里的文字太多，不像登记簿")};
    }
    return strings;
}

// FORMAT codes are gathered by ID and XF format IDs by position. Each XF is paired with its code
// only at EOF, so a FORMAT may come after the XFs that use it.
Globals ReadGlobals(const QByteArray &stream) {
    CheckBof(stream, 0, kGlobalsKind);
    Globals globals;
    QHash<int, QString> codes;
    std::vector<quint16> xfFormats;
    BiffRecord record;
    // CheckBof has already read this record, so this read only finds where the next record starts.
    ReadBiffRecord(stream, 0, record);
    qsizetype next = record.body + record.size;
    while (ReadBiffRecord(stream, next, record)) {
        next = record.body + record.size;
        BiffCursor body(stream, record);
        switch (record.type) {
        case biff::kEof: {
            for (quint16 format : xfFormats) {
                const QString code = codes.contains(format) ? codes.value(format) : BuiltInFormatCode(format);
                globals.styles.push_back({IsDateFormat(format, code), code});
            }
            return globals;
        }
        case biff::kFilePass:
            throw WorkbookError{QStringLiteral("工作簿设了打开密码，请在电子表格里去掉密码再导入")};
        case biff::kDateMode:
            globals.date1904 = body.U16() == 1;
            break;
        case biff::kFormat: {
            const quint16 id = body.U16();
            codes.insert(id, QString::fromStdString(body.UnicodeString()));
            break;
        }
        case biff::kXf:
            body.U16(); // the font
            xfFormats.push_back(body.U16());
            break;
        case biff::kBoundSheet: {
            const quint32 offset = body.U32();
            body.U8(); // shown or hidden
            const quint8 kind = body.U8();
            const std::string name = body.ShortUnicodeString();
            // Only kind 0 entries are kept, so sheet indexes count those sheets alone.
            if (kind == 0) globals.sheets.push_back({QString::fromStdString(name), offset});
            break;
        }
        case biff::kSst:
            body.TakeContinues(next);
            globals.shared = SharedStrings(body);
            break;
        default:
            break;
        }
    }
    BiffBroken(QStringLiteral("工作簿的总体部分没有结尾"));
}

// A packed number: 30 bits of an integer or of a double's top, perhaps a hundredth.
double RkValue(quint32 rk) {
    // With bit 1 set, the top 30 bits are a signed integer; with it clear, they are the top bits
    // of a double. Bit 0 divides by 100. Example: 0x192 is 100, and 0x193 is 1.
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 1) ? value / 100 : value;
}

std::string ErrorText(quint8 code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

// Formulas with an empty text result count as empty too; callers test tooLong themselves.
bool IsEmpty(const WorkbookRow &row) {
    for (const WorkbookCell &cell : row.cells)
        if (!cell.text.empty()) return false;
    return true;
}

class XlsSheet : public WorkbookSheet {
  public:
    XlsSheet(std::shared_ptr<const QByteArray> stream, std::shared_ptr<const Globals> globals, quint32 offset)
        : stream_(std::move(stream)), globals_(std::move(globals)), start_(offset) {
        CheckBof(*stream_, offset, kWorksheetKind);
        BiffRecord record;
        ReadBiffRecord(*stream_, offset, record);
        next_ = record.body + record.size;
    }

    bool Next(WorkbookRow &row) override {
        row.cells.clear();
        row.tooLong = false;
        bytes_ = 0;
        qint64 line = -1;
        BiffRecord record;
        while (!done_) {
            if (!ReadBiffRecord(*stream_, next_, record)) BiffBroken(QStringLiteral("工作表没有结尾"));
            const qint64 cellRow = CellRow(record);
            if (cellRow >= 0 && line >= 0 && cellRow != line) {
                if (cellRow < line) BiffBroken(QStringLiteral("第 %1 行之后的行次序乱了").arg(line));
                if (row.tooLong || !IsEmpty(row)) return true;
                row.cells.clear();
                bytes_ = 0;
            }
            next_ = record.body + record.size;
            if (cellRow >= 0) {
                line = cellRow;
                row.line = cellRow + 1;
            }
            Take(record, row);
        }
        return line >= 0 && (row.tooLong || !IsEmpty(row));
    }
    qint64 WorkDone() const override { return next_ - start_; }
    qint64 TotalWork() const override { return stream_->size() - start_; }

  private:
    // The row a cell record is in; -1 for any other record (and inside an embedded chart).
    qint64 CellRow(const BiffRecord &record) const {
        // Each listed cell record begins with its 0-based row as a little-endian 16-bit value.
        if (depth_ > 0) return -1;
        switch (record.type) {
        case biff::kLabelSst:
        case biff::kLabel:
        case biff::kRString:
        case biff::kRk:
        case biff::kMulRk:
        case biff::kNumber:
        case biff::kBoolErr:
        case biff::kFormula:
            if (record.size < 2) BiffBroken(QStringLiteral("单元格记录太短"));
            return qFromLittleEndian<quint16>(stream_->constData() + record.body);
        default:
            return -1;
        }
    }

    const NumberStyle &Style(quint16 xf) const {
        static const NumberStyle plain;
        // An XF index past the list gets a plain style: a number, not a date, with no format code.
        return xf < globals_->styles.size() ? globals_->styles[xf] : plain;
    }

    // The cell of a record, placed in the row (and too much of a row marked, not kept).
    WorkbookCell &Place(WorkbookRow &row, quint16 column) {
        // Once a row is too long, every later cell goes to scratch_ and is lost, while cells
        // already placed stay. Gaps are filled with Empty cells.
        if (column > kMaxColumn) row.tooLong = true;
        if (row.tooLong) return scratch_;
        if (column >= row.cells.size()) row.cells.resize(std::size_t(column) + 1);
        return row.cells[column];
    }

    void Count(WorkbookRow &row, const WorkbookCell &cell) {
        // The cell that passes the limit is kept; only the cells after it are dropped.
        bytes_ += cell.text.size() + cell.shown.size();
        if (bytes_ > RecordSource::kMaxRecordBytes) row.tooLong = true;
    }

    void Take(const BiffRecord &record, WorkbookRow &row) {
        BiffCursor body(*stream_, record);
        // BOF and EOF pairs nest, and only an EOF at depth 0 ends the sheet.
        if (record.type == biff::kBof) {
            ++depth_;
            return;
        }
        if (record.type == biff::kEof) {
            if (depth_ == 0) done_ = true;
            else --depth_;
            return;
        }
        if (depth_ > 0) return;
        if (record.type == biff::kMulRk) {
            // MULRK layout: row, first column, 6-byte pairs, then the last column. With two cells
            // 14 bytes remain, so 14 and 8 pass the test and the final 2 do not.
            body.U16();
            quint16 column = body.U16();
            // Pairs of a style and a packed number, then the last column.
            while (body.Left() >= 8) {
                const quint16 xf = body.U16();
                const double value = RkValue(body.U32());
                WorkbookCell &cell = Place(row, column++);
                SetNumberCell(cell, value, Style(xf), globals_->date1904);
                Count(row, cell);
            }
            return;
        }
        if (CellRow(record) < 0) return;
        body.U16();
        const quint16 column = body.U16(), xf = body.U16();
        WorkbookCell cell;
        switch (record.type) {
        case biff::kLabelSst: {
            const quint32 index = body.U32();
            if (index < globals_->shared.size()) SetTextCell(cell, globals_->shared[index]);
            break;
        }
        case biff::kLabel:
        case biff::kRString:
            SetTextCell(cell, body.UnicodeString());
            break;
        case biff::kRk:
            SetNumberCell(cell, RkValue(body.U32()), Style(xf), globals_->date1904);
            break;
        case biff::kNumber:
            SetNumberCell(cell, body.F64(), Style(xf), globals_->date1904);
            break;
        case biff::kBoolErr: {
            const quint8 value = body.U8();
            if (body.U8())
                SetErrorCell(cell, ErrorText(value));
            else
                SetBooleanCell(cell, value != 0);
            break;
        }
        case biff::kFormula:
            ReadFormulaResult(body, xf, cell);
            break;
        }
        // The cell is placed after it is built, so Place's checks still drop it; a repeated column
        // replaces the earlier cell.
        WorkbookCell &placed = Place(row, column);
        placed = std::move(cell);
        Count(row, placed);
    }

    // A formula's saved result: a number, or a kind marked in its last two bytes (0xFFFF),
    // a text standing in the STRING record that follows the formula.
    void ReadFormulaResult(BiffCursor &body, quint16 xf, WorkbookCell &cell) {
        // Unless bytes 6 and 7 are both 0xFF the result is a number. Otherwise byte 0 gives the
        // kind, byte 2 the boolean or error code, and kinds other than 0, 1 and 2 become an empty
        // text.
        cell.formula = true;
        const qsizetype at = body.Position();
        const double number = body.F64();
        const char *value = stream_->constData() + at;
        if (quint8(value[6]) != 0xFF || quint8(value[7]) != 0xFF) {
            SetNumberCell(cell, number, Style(xf), globals_->date1904);
        } else if (value[0] == 0) {
            SetTextCell(cell, FollowingString());
        } else if (value[0] == 1) {
            SetBooleanCell(cell, value[2] != 0);
        } else if (value[0] == 2) {
            SetErrorCell(cell, ErrorText(quint8(value[2])));
        } else {
            SetTextCell(cell, {}); // an empty text
        }
        cell.formula = true;
    }

    // The STRING record after a formula (after its shared or array formula, if any).
    std::string FollowingString() {
        // If any other record comes first there is no text and next_ stays put. On success next_
        // moves past the STRING, so Next continues after it.
        BiffRecord record;
        qsizetype at = next_;
        while (ReadBiffRecord(*stream_, at, record)) {
            at = record.body + record.size;
            if (record.type == biff::kSharedFormula || record.type == biff::kArray || record.type == biff::kTable)
                continue;
            if (record.type != biff::kString) return {};
            BiffCursor body(*stream_, record);
            body.TakeContinues(at);
            next_ = at;
            return body.UnicodeString();
        }
        return {};
    }

    std::shared_ptr<const QByteArray> stream_;
    std::shared_ptr<const Globals> globals_;
    qsizetype start_;
    qsizetype next_ = 0;
    int depth_ = 0;   // inside an embedded chart's records
    bool done_ = false;
    std::size_t bytes_ = 0;
    WorkbookCell scratch_;
};

class XlsWorkbook : public Workbook {
  public:
    // Without a Workbook stream, a Book stream marks an older file and gets the resave message;
    // with neither, the file holds no workbook.
    explicit XlsWorkbook(const QString &path) {
        CompoundStream stream = ReadCompoundStream(path, QStringLiteral("Workbook"));
        if (!stream.found) {
            if (ReadCompoundStream(path, QStringLiteral("Book")).found)
                throw WorkbookError{QStringLiteral("这个 .xls 是很旧的格式，请在电子表格里另存为 .xlsx 再导入")};
            throw WorkbookError{QStringLiteral("文件不是 .xls 工作簿：里面没有工作簿")};
        }
        stream_ = std::make_shared<const QByteArray>(std::move(stream.bytes));
        globals_ = std::make_shared<const Globals>(ReadGlobals(*stream_));
        if (globals_->sheets.empty()) throw WorkbookError{QStringLiteral("工作簿里没有工作表")};
    }
    int SheetCount() const override { return int(globals_->sheets.size()); }
    QString SheetName(int index) const override { return globals_->sheets.at(std::size_t(index)).name; }
    std::unique_ptr<WorkbookSheet> OpenSheet(int index) override {
        if (index < 0 || index >= SheetCount())
            throw WorkbookError{QStringLiteral("工作簿里没有第 %1 张工作表").arg(index + 1)};
        return std::make_unique<XlsSheet>(stream_, globals_, globals_->sheets[std::size_t(index)].offset);
    }

  private:
    std::shared_ptr<const QByteArray> stream_;
    std::shared_ptr<const Globals> globals_;
};

} // namespace

std::unique_ptr<Workbook> OpenXlsHere(const QString &path) {
    return std::make_unique<XlsWorkbook>(path);
}
