#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The records of a BIFF8 workbook stream, each read through a cursor that checks every byte
// it takes against the record's (and the stream's) end. Throw WorkbookError.
struct BiffRecord {
    quint16 type = 0;
    qsizetype body = 0; // where its body starts in the stream
    quint16 size = 0;
};

namespace biff {
constexpr quint16 kFormula = 0x0006, kEof = 0x000A, kFilePass = 0x002F, kDateMode = 0x0022, kContinue = 0x003C,
                  kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0, kSst = 0x00FC,
                  kLabelSst = 0x00FD, kDimensions = 0x0200, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
                  kString = 0x0207, kArray = 0x0221, kTable = 0x0236, kRk = 0x027E, kFormat = 0x041E,
                  kSharedFormula = 0x04BC, kBof = 0x0809;
}

[[noreturn]] void BiffBroken(const QString &what);

// The record at `at` of the stream, or false at its end.
bool ReadBiffRecord(const QByteArray &stream, qsizetype at, BiffRecord &record);

// A record's body, or a record followed by its CONTINUE records read as one run of bytes,
// with BIFF8's rule that a text cut at a record's end goes on after a byte of its own flags.
class BiffCursor {
  public:
    BiffCursor(const QByteArray &stream, const BiffRecord &record);
    // The CONTINUE records after `record` join the run; the position after the last is kept.
    void TakeContinues(qsizetype &next);

    quint8 U8();
    quint16 U16();
    quint32 U32();
    double F64();
    void Skip(qint64 bytes);
    // A text of `count` characters with the flags byte read already (bit 0: two bytes a
    // character), as UTF-8.
    std::string Characters(quint32 count, quint8 flags);
    // An XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count), and the
    // shared-string table's form with rich runs and phonetic data after the characters.
    std::string UnicodeString();
    std::string ShortUnicodeString();
    std::string RichString();
    qsizetype Left() const; // bytes left in the run
    qsizetype Position() const; // in the stream

  private:
    struct Piece {
        qsizetype start, end;
    };
    const char *Take(qsizetype bytes);
    bool AtPieceEnd() const { return at_ >= pieces_[piece_].end; }
    void NextPiece();

    const QByteArray &stream_;
    std::vector<Piece> pieces_;
    std::size_t piece_ = 0;
    qsizetype at_ = 0;
};
