#include "biff8_file.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
constexpr int kSector = 512;
constexpr quint16 kGeneralXf = 15, kDateXf = 16; // after the 15 style XFs every workbook has

class Bytes {
  public:
    Bytes &U8(quint8 v) { return Put(&v, 1); }
    Bytes &U16(quint16 v) {
        v = qToLittleEndian(v);
        return Put(&v, 2);
    }
    Bytes &U32(quint32 v) {
        v = qToLittleEndian(v);
        return Put(&v, 4);
    }
    Bytes &F64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        bits = qToLittleEndian(bits);
        return Put(&bits, 8);
    }
    Bytes &Utf16(const QString &text) {
        for (QChar c : text)
            U16(c.unicode());
        return *this;
    }
    Bytes &Raw(const QByteArray &bytes) {
        data += bytes;
        return *this;
    }
    Bytes &Zeros(int n) {
        data += QByteArray(n, '\0');
        return *this;
    }
    QByteArray data;

  private:
    Bytes &Put(const void *p, int n) {
        data.append(static_cast<const char *>(p), n);
        return *this;
    }
};

QByteArray Record(quint16 type, const QByteArray &body) {
    return Bytes().U16(type).U16(quint16(body.size())).Raw(body).data;
}

QByteArray Bof(quint16 kind) {
    return Record(0x0809, Bytes().U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(6).data);
}

QByteArray Xf(quint16 format) {
    return Record(0x00E0, Bytes().U16(0).U16(format).U16(0).U8(0x20).U8(0).U8(0).U8(0).U32(0).U32(0).U16(0x20C0).data);
}

QByteArray DirectoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
    Bytes entry;
    entry.Utf16(name);
    if (!name.isEmpty()) entry.U16(0);
    const int nameBytes = int(entry.data.size());
    entry.Zeros(64 - nameBytes).U16(quint16(nameBytes)).U8(type).U8(1);
    entry.U32(kFree).U32(kFree).U32(child).Zeros(16 + 4 + 16).U32(start).U32(size).U32(0);
    return entry.data;
}

} // namespace

void Biff8File::Text(int row, int column, const QString &text) {
    auto at = std::find(strings_.begin(), strings_.end(), text);
    if (at == strings_.end()) at = strings_.insert(strings_.end(), text);
    cells_.push_back({row, column, int(at - strings_.begin()), 0, false});
}

void Biff8File::Number(int row, int column, double value) {
    cells_.push_back({row, column, -1, value, false});
}

void Biff8File::Date(int row, int column, double day) {
    cells_.push_back({row, column, -1, day, true});
}

QByteArray Biff8File::Bytes() const {
    // The workbook globals: code page UTF-16, the XFs (the last one a date), the sheet, the strings.
    QByteArray globals = Bof(0x0005) + Record(0x0042, ::Bytes().U16(1200).data);
    for (int i = 0; i < kGeneralXf; ++i)
        globals += Xf(0);
    globals += Xf(0) + Xf(14);
    ::Bytes sst;
    sst.U32(quint32(strings_.size())).U32(quint32(strings_.size()));
    for (const QString &text : strings_)
        sst.U16(quint16(text.size())).U8(1).Utf16(text);
    const QByteArray tail = Record(0x00FC, sst.data) + Record(0x000A, {});
    const auto sheetRecord = [](quint32 offset) {
        return Record(0x0085, ::Bytes().U32(offset).U8(0).U8(0).U8(6).U8(1).Utf16(QStringLiteral("Sheet1")).data);
    };
    const quint32 sheetOffset = quint32(globals.size() + sheetRecord(0).size() + tail.size());
    QByteArray stream = globals + sheetRecord(sheetOffset) + tail;

    int rows = 0, columns = 0;
    for (const Cell &cell : cells_) {
        rows = std::max(rows, cell.row + 1);
        columns = std::max(columns, cell.column + 1);
    }
    stream += Bof(0x0010) + Record(0x0200, ::Bytes().U32(0).U32(quint32(rows)).U16(0).U16(quint16(columns)).U16(0).data);
    for (const Cell &cell : cells_) {
        ::Bytes body;
        body.U16(quint16(cell.row)).U16(quint16(cell.column));
        if (cell.string >= 0)
            stream += Record(0x00FD, body.U16(kGeneralXf).U32(quint32(cell.string)).data);
        else
            stream += Record(0x0203, body.U16(cell.date ? kDateXf : kGeneralXf).F64(cell.value).data);
    }
    stream += Record(0x000A, {});
    // Big sectors only: a stream under 4096 bytes would live in the mini stream.
    const int sectors = std::max(4096, int(stream.size()) + kSector - 1) / kSector;
    stream.append(QByteArray(sectors * kSector - stream.size(), '\0'));

    ::Bytes file;
    file.Raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).Zeros(16).U16(0x3E).U16(3).U16(0xFFFE).U16(9).U16(6).Zeros(6);
    file.U32(0).U32(1).U32(1).U32(0).U32(4096).U32(kEnd).U32(0).U32(kEnd).U32(0).U32(0);
    for (int i = 1; i < 109; ++i)
        file.U32(kFree);
    // Sector 0 the FAT, 1 the directory, 2 on the workbook stream.
    file.U32(kFatSector).U32(kEnd);
    for (int s = 2; s < 2 + sectors - 1; ++s)
        file.U32(quint32(s + 1));
    file.U32(kEnd);
    for (int s = 2 + sectors; s < kSector / 4; ++s)
        file.U32(kFree);
    file.Raw(DirectoryEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0));
    file.Raw(DirectoryEntry(QStringLiteral("Workbook"), 2, kFree, 2, quint32(stream.size())));
    file.Raw(DirectoryEntry({}, 0, kFree, 0, 0)).Raw(DirectoryEntry({}, 0, kFree, 0, 0));
    file.Raw(stream);
    return file.data;
}
