/*
 * Builds an .xls file in memory from the cells recorded by the Biff8File calls. Each call appends
 * a Cell to cells_, tagged with the latest sheet and an XF index, and each distinct shared text
 * goes once into strings_ and each distinct number format once into formats_. Bytes writes the
 * workbook globals (code page, date base, formats, XFs, one record per sheet, the shared strings)
 * followed by one stream per sheet from SheetStream. CompoundFile then wraps the whole result as
 * the single Workbook stream of a compound file. Out is the little-endian byte writer that every
 * record passes through.
 */
#include "biff8_file.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// These are the sector chain markers in the FAT: a free entry, the end of a chain, and a sector
// that holds the FAT itself.
constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
// This is the largest body SharedStrings puts in one SST or CONTINUE record before it opens the
// next one.
constexpr int kMaxRecord = 8224;
constexpr int kGeneralXf = 15, kDateXf = 16; // after the 15 style XFs every workbook has
// Number formats are numbered from 164 on, one for each entry of formats_ in order.
constexpr int kFirstFormat = 164;

// Appends values to data in little-endian order, and each method returns the same object so that a
// record body is built as one chain.
class Out {
  public:
    Out &U8(quint8 v) { return Put(&v, 1); }
    Out &U16(quint16 v) {
        v = qToLittleEndian(v);
        return Put(&v, 2);
    }
    Out &U32(quint32 v) {
        v = qToLittleEndian(v);
        return Put(&v, 4);
    }
    Out &F64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        bits = qToLittleEndian(bits);
        return Put(&bits, 8);
    }
    Out &Utf16(const QString &text) {
        for (QChar c : text)
            U16(c.unicode());
        return *this;
    }
    // A text as BIFF8 writes it: one byte a character where every one fits, else two.
    Out &Characters(const QString &text) {
        if (IsLatin1(text)) {
            for (QChar c : text)
                U8(quint8(c.unicode()));
        } else {
            Utf16(text);
        }
        return *this;
    }
    // Writes the character count (not the byte count), then a flag byte of 0 for one-byte or 1 for
    // two-byte characters, then the characters; the flag and Characters use the same IsLatin1
    // test, so they always agree.
    Out &UnicodeString(const QString &text) { return U16(quint16(text.size())).U8(IsLatin1(text) ? 0 : 1).Characters(text); }
    Out &Raw(const QByteArray &bytes) {
        data += bytes;
        return *this;
    }
    Out &Zeros(int n) {
        data += QByteArray(n, '\0');
        return *this;
    }
    // Returns true for the empty text, so an empty string is written narrow.
    static bool IsLatin1(const QString &text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    }
    QByteArray data;

  private:
    Out &Put(const void *p, int n) {
        data.append(static_cast<const char *>(p), n);
        return *this;
    }
};

QByteArray Record(quint16 type, const QByteArray &body) {
    return Out().U16(type).U16(quint16(body.size())).Raw(body).data;
}

QByteArray Bof(quint16 kind) {
    return Record(0x0809, Out().U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(6).data);
}

QByteArray Xf(quint16 format) {
    return Record(0x00E0, Out().U16(0).U16(format).U16(0).U8(0x20).U8(0).U8(0).U8(0).U32(0).U32(0).U16(0x20C0).data);
}

// The packed form of a number, if it has one.
std::optional<quint32> Rk(double value) {
    // The first pass tries the value itself and the second tries the value times 100. In each
    // pass, a whole number under 2^29 in magnitude is shifted left by two with bit 1 set, plus bit
    // 0 in the second pass; for example, 5 gives (5 << 2) | 2 = 22.
    for (const bool hundredths : {false, true}) {
        const double scaled = hundredths ? value * 100 : value;
        if (scaled == std::floor(scaled) && std::fabs(scaled) < (1 << 29))
            return (quint32(qint32(scaled)) << 2) | 2 | (hundredths ? 1 : 0);
        if (hundredths) break;
        // Only in the first pass, a double whose low 32 bits are zero is kept as its high 32 bits;
        // for example, 1.25 (bits 0x3FF4000000000000) gives 0x3FF40000.
        quint64 bits;
        std::memcpy(&bits, &scaled, 8);
        if ((bits & 0xFFFFFFFF) == 0) return quint32(bits >> 32) | (hundredths ? 1 : 0);
    }
    // A value with neither form, such as 0.001, makes Packed and PackedRun throw, and makes Date
    // and Formatted write an 8-byte number instead.
    return std::nullopt;
}

// The shared strings in an SST record and as many CONTINUE records as they need; a text cut
// at a record's end goes on after a flags byte of its own.
QByteArray SharedStrings(const std::vector<QString> &strings) {
    // records[0] begins with two 32-bit counts, both set to the number of strings because each
    // string is stored once.
    std::vector<QByteArray> records(1);
    records[0] = Out().U32(quint32(strings.size())).U32(quint32(strings.size())).data;
    // room is the number of body bytes the current record can still take before it reaches
    // kMaxRecord.
    const auto room = [&] { return kMaxRecord - int(records.back().size()); };
    for (const QString &text : strings) {
        bool wide = !Out::IsLatin1(text);
        // With fewer than 4 bytes left, the text begins in a new record, so its 3-byte header
        // never ends exactly at a record's end.
        if (room() < 4) records.emplace_back();
        records.back() += Out().U16(quint16(text.size())).U8(wide ? 1 : 0).data;
        qsizetype at = 0;
        // Example: a 5-character two-byte text with 6 bytes of room after its header puts 3
        // characters here, and the other 2 go into a new CONTINUE record after that record's own
        // flag byte, narrow if both are under 0x100.
        while (at < text.size()) {
            if (room() < (wide ? 2 : 1)) {
                // Each piece as narrow as its own characters allow.
                wide = !Out::IsLatin1(text.mid(at));
                records.push_back(Out().U8(wide ? 1 : 0).data);
            }
            const int width = wide ? 2 : 1;
            // room() / width rounds down, so a two-byte character is never split between records.
            const qsizetype here = std::min<qsizetype>(text.size() - at, room() / width);
            records.back() += Out().Characters(text.mid(at, here)).data;
            at += here;
        }
    }
    // The first body becomes the SST record, and each further body becomes a CONTINUE record.
    QByteArray out = Record(0x00FC, records[0]);
    for (std::size_t i = 1; i < records.size(); ++i)
        out += Record(0x003C, records[i]);
    return out;
}

// Each entry is 128 bytes: the UTF-16 name with its terminating zero, padded to 64 bytes, then the
// name's byte length including that zero, the type, two free fields, the child index, zeros, the
// start sector and the size. An empty name gets no terminator and a length of 0, which gives the
// unused entries that fill out a sector.
QByteArray DirectoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
    Out entry;
    entry.Utf16(name);
    if (!name.isEmpty()) entry.U16(0);
    const int nameBytes = int(entry.data.size());
    entry.Zeros(64 - nameBytes).U16(quint16(nameBytes)).U8(type).U8(1);
    entry.U32(kFree).U32(kFree).U32(child).Zeros(16 + 4 + 16).U32(start).U32(size).U32(0);
    return entry.data;
}

// The workbook stream in a compound file: the FAT sectors first, then the directory, then the
// stream; sectors of 512 bytes while the header's 109 FAT sectors suffice, else of 4096.
QByteArray CompoundFile(QByteArray stream) {
    // Streams under 109 × 128 × 512 bytes less 4096 use 512-byte sectors; larger streams use
    // 4096-byte sectors, where each FAT sector chains 1024 sectors.
    const int sector = stream.size() < 109 * 128 * 512 - 4096 ? 512 : 4096;
    const int perFat = sector / 4;
    // The stream takes whole sectors and at least 4096 bytes, the same number written into the
    // header; for example, 10000 bytes in 512-byte sectors takes 20 sectors.
    const int streamSectors = std::max(4096, int(stream.size()) + sector - 1) / sector;
    int fatSectors = 1;
    // Grows the FAT until its entries cover its own sectors, the one directory sector and the
    // stream. For 20 stream sectors of 512 bytes, one FAT sector of 128 entries is enough, so the
    // directory is sector 1 and the stream starts at sector 2.
    while (fatSectors * perFat < fatSectors + 1 + streamSectors)
        ++fatSectors;
    // The header lists at most 109 FAT sectors and no further list is written, so a larger
    // workbook is refused.
    if (fatSectors > 109) throw std::runtime_error("workbook too large for the test writer");
    stream.append(QByteArray(streamSectors * sector - stream.size(), '\0'));
    const int directory = fatSectors, first = fatSectors + 1;

    Out file;
    // The header fields that differ take their values from the sector size, and with 4096-byte
    // sectors the 512-byte header is padded out to fill the first sector.
    file.Raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).Zeros(16).U16(0x3E).U16(sector == 512 ? 3 : 4).U16(0xFFFE);
    file.U16(sector == 512 ? 9 : 12).U16(6).Zeros(6);
    file.U32(sector == 512 ? 0 : 1).U32(quint32(fatSectors)).U32(quint32(directory)).U32(0).U32(4096);
    file.U32(kEnd).U32(0).U32(kEnd).U32(0);
    // The header's 109 slots name FAT sectors 0 to fatSectors - 1 and mark the rest free.
    for (int i = 0; i < 109; ++i)
        file.U32(i < fatSectors ? quint32(i) : kFree);
    file.Zeros(sector - 512);
    // FAT entries follow sector order: the FAT's own sectors, the single directory sector ending
    // its chain, each stream sector pointing at the next with the last one ending the chain, then
    // free entries up to a whole number of FAT sectors.
    Out fat;
    for (int s = 0; s < fatSectors; ++s)
        fat.U32(kFatSector);
    fat.U32(kEnd);
    for (int s = first; s < first + streamSectors - 1; ++s)
        fat.U32(quint32(s + 1));
    fat.U32(kEnd);
    while (fat.data.size() < fatSectors * sector)
        fat.U32(kFree);
    file.Raw(fat.data);
    Out entries;
    // The root entry's child is entry 1, the Workbook stream, and the root has no stream of its
    // own.
    entries.Raw(DirectoryEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0));
    entries.Raw(DirectoryEntry(QStringLiteral("Workbook"), 2, kFree, quint32(first), quint32(stream.size())));
    while (entries.data.size() < sector)
        entries.Raw(DirectoryEntry({}, 0, kFree, 0, 0));
    file.Raw(entries.data).Raw(stream);
    return file.data;
}

} // namespace

// Later cells go to this sheet, because Add files each cell under the last name in sheets_.
void Biff8File::Sheet(const QString &name) {
    sheets_.push_back(name);
}

void Biff8File::Add(Cell cell) {
    // A cell added before any Sheet call creates Sheet1, so a later Sheet call makes a second
    // sheet rather than renaming this one.
    if (sheets_.empty()) sheets_.push_back(QStringLiteral("Sheet1"));
    cell.sheet = int(sheets_.size()) - 1;
    cells_.push_back(std::move(cell));
}

// XF 15 is the general one and 16 the date one, and each distinct format gets an XF from 17 on in
// first-use order; for example, a first format gives 17, a second gives 18, and the first one
// again gives 17.
int Biff8File::FormatXf(const QString &format) {
    if (format.isEmpty()) return kGeneralXf;
    auto at = std::find(formats_.begin(), formats_.end(), format);
    if (at == formats_.end()) at = formats_.insert(formats_.end(), format);
    return kDateXf + 1 + int(at - formats_.begin());
}

void Biff8File::Text(int row, int column, const QString &text) {
    // The same text added twice is stored once in strings_, and both cells carry its index.
    auto at = stringIndex_.constFind(text);
    if (at == stringIndex_.constEnd()) {
        at = stringIndex_.insert(text, int(strings_.size()));
        strings_.push_back(text);
    }
    // The fields follow Cell's order: sheet (set by Add), row, column, kind, XF, number, own text,
    // shared-string index, run.
    Add({0, row, column, Kind::Shared, kGeneralXf, 0, {}, at.value(), {}});
}

void Biff8File::Label(int row, int column, const QString &text) {
    Add({0, row, column, Kind::Label, kGeneralXf, 0, text, -1, {}});
}

void Biff8File::Number(int row, int column, double value) {
    Add({0, row, column, Kind::Number, kGeneralXf, value, {}, -1, {}});
}

void Biff8File::Packed(int row, int column, double value) {
    // Checked here so that SheetStream can take the packed form without testing it again.
    if (!Rk(value)) throw std::invalid_argument("no packed form");
    Add({0, row, column, Kind::Packed, kGeneralXf, value, {}, -1, {}});
}

void Biff8File::PackedRun(int row, int column, const std::vector<double> &values) {
    for (double value : values)
        if (!Rk(value)) throw std::invalid_argument("no packed form");
    Add({0, row, column, Kind::Run, kGeneralXf, 0, {}, -1, values});
}

void Biff8File::Date(int row, int column, double day) {
    // A day number is packed when Rk has a form for it and written as 8 bytes otherwise, in XF 16
    // either way.
    Add({0, row, column, Rk(day) ? Kind::Packed : Kind::Number, kDateXf, day, {}, -1, {}});
}

void Biff8File::Formatted(int row, int column, double value, const QString &format) {
    Add({0, row, column, Rk(value) ? Kind::Packed : Kind::Number, FormatXf(format), value, {}, -1, {}});
}

void Biff8File::FormulaNumber(int row, int column, double value, const QString &format) {
    Add({0, row, column, Kind::FormulaNumber, FormatXf(format), value, {}, -1, {}});
}

void Biff8File::FormulaText(int row, int column, const QString &text) {
    Add({0, row, column, Kind::FormulaText, kGeneralXf, 0, text, -1, {}});
}

void Biff8File::FormulaBoolean(int row, int column, bool value) {
    // The boolean and the error code travel in value and are cast back to a byte when the formula
    // record is written.
    Add({0, row, column, Kind::FormulaBoolean, kGeneralXf, value ? 1.0 : 0.0, {}, -1, {}});
}

void Biff8File::FormulaError(int row, int column, quint8 code) {
    Add({0, row, column, Kind::FormulaError, kGeneralXf, double(code), {}, -1, {}});
}

QByteArray Biff8File::SheetStream(int sheet) const {
    // Collects this sheet's cells and the used range: rows is the last row plus one, and columns
    // is the last column covered plus one, counting a run's width, so a run of 3 at column 2 makes
    // columns 5.
    std::vector<const Cell *> cells;
    int rows = 0, columns = 0;
    for (const Cell &cell : cells_) {
        if (cell.sheet != sheet) continue;
        cells.push_back(&cell);
        rows = std::max(rows, cell.row + 1);
        columns = std::max(columns, cell.column + int(std::max<std::size_t>(1, cell.run.size())));
    }
    // Cells in row order, as the records must stand.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell *a, const Cell *b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    QByteArray stream =
        Bof(0x0010) + Record(0x0200, Out().U32(0).U32(quint32(rows)).U16(0).U16(quint16(columns)).U16(0).data);
    for (const Cell *cell : cells) {
        // Every cell record body starts with the row and the column, and each case below appends
        // the XF and the rest.
        Out body;
        body.U16(quint16(cell->row)).U16(quint16(cell->column));
        // The lambda captures body by reference, so its record includes the row and column already
        // written there.
        const auto formula = [&](const QByteArray &value) {
            // The saved result, flags, a cache id, and the formula's tokens: here a constant 1.
            return Record(0x0006, body.U16(quint16(cell->xf)).Raw(value).U16(0).U32(0).U16(3).U8(0x1E).U16(1).data);
        };
        // Builds the 8-byte result slot for a text, boolean or error result: a kind byte, a value
        // byte, and 0xFFFF in the last two bytes, the same size as the F64 that a number result
        // takes.
        const auto special = [](quint8 kind, quint8 value) {
            return Out().U8(kind).U8(0).U8(value).U8(0).U8(0).U8(0).U16(0xFFFF).data;
        };
        switch (cell->kind) {
        case Kind::Shared:
            stream += Record(0x00FD, body.U16(quint16(cell->xf)).U32(quint32(cell->string)).data);
            break;
        case Kind::Label:
            stream += Record(0x0204, body.U16(quint16(cell->xf)).UnicodeString(cell->text).data);
            break;
        case Kind::Number:
            stream += Record(0x0203, body.U16(quint16(cell->xf)).F64(cell->value).data);
            break;
        case Kind::Packed:
            stream += Record(0x027E, body.U16(quint16(cell->xf)).U32(*Rk(cell->value)).data);
            break;
        case Kind::Run:
            for (double value : cell->run)
                body.U16(quint16(cell->xf)).U32(*Rk(value));
            stream += Record(0x00BD, body.U16(quint16(cell->column + int(cell->run.size()) - 1)).data);
            break;
        case Kind::FormulaNumber:
            stream += formula(Out().F64(cell->value).data);
            break;
        case Kind::FormulaText:
            // A text result is written after the formula, in a record of its own that holds the
            // text.
            stream += formula(special(0, 0)) + Record(0x0207, Out().UnicodeString(cell->text).data);
            break;
        case Kind::FormulaBoolean:
            stream += formula(special(1, quint8(cell->value)));
            break;
        case Kind::FormulaError:
            stream += formula(special(2, quint8(cell->value)));
            break;
        }
    }
    return stream + Record(0x000A, {});
}

QByteArray Biff8File::Bytes() const {
    // With no sheets named and no cells added, the workbook still gets one empty Sheet1.
    std::vector<QString> sheets = sheets_;
    if (sheets.empty()) sheets.push_back(QStringLiteral("Sheet1"));
    // The workbook globals: code page UTF-16, day scale, formats and XFs (after the 15 style
    // XFs: the general one, the date one, one for each format of its own), sheets, strings.
    QByteArray globals = Bof(0x0005) + Record(0x0042, Out().U16(1200).data) +
                         Record(0x0022, Out().U16(date1904_ ? 1 : 0).data);
    for (std::size_t i = 0; i < formats_.size(); ++i)
        globals += Record(0x041E, Out().U16(quint16(kFirstFormat + i)).UnicodeString(formats_[i]).data);
    // XFs 0 to 14 all use format 0. XF 15 then gets format 0 and XF 16 format 14, matching
    // kGeneralXf and kDateXf, and XF 17 on get formats 164 on, matching FormatXf.
    for (int i = 0; i < kGeneralXf; ++i)
        globals += Xf(0);
    globals += Xf(0) + Xf(14);
    for (std::size_t i = 0; i < formats_.size(); ++i)
        globals += Xf(quint16(kFirstFormat + i));
    const QByteArray tail = SharedStrings(strings_) + Record(0x000A, {});
    // Each sheet record holds the byte offset of its sheet stream within the workbook stream, two
    // zero bytes, the name's length, a flag of 1, and the name in UTF-16.
    const auto sheetRecord = [](const QString &name, quint32 offset) {
        return Record(0x0085, Out().U32(offset).U8(0).U8(0).U8(quint8(name.size())).U8(1).Utf16(name).data);
    };
    // Sheet records do not change size with the offset they hold, so they are measured with 0
    // first. The first sheet stream then starts after the globals, all the sheet records and the
    // tail, and each later one starts after the streams before it.
    qsizetype offset = globals.size() + tail.size();
    for (const QString &name : sheets)
        offset += sheetRecord(name, 0).size();
    QByteArray records, bodies;
    for (int s = 0; s < int(sheets.size()); ++s) {
        records += sheetRecord(sheets[std::size_t(s)], quint32(offset + bodies.size()));
        bodies += SheetStream(s);
    }
    // The order here (globals, sheet records, shared strings with the end record, then every sheet
    // stream) is the order the offsets above assume.
    return CompoundFile(globals + records + tail + bodies);
}
