/*
 * Reads BIFF8 workbook records from a byte stream. ReadBiffRecord reads one record's four-byte
 * header. BiffCursor walks that record's body, plus the CONTINUE records after it, as a list of
 * byte pieces. Fixed-size values must lie within one piece, while texts and skips run across
 * pieces. Any read past the data throws a WorkbookError through BiffBroken.
 */
#include "transfer/biff8_records.h"

#include "transfer/workbook_cells.h"

#include <QtEndian>
#include <cstring>

void BiffBroken(const QString &what) {
    throw WorkbookError{QStringLiteral("工作簿已损坏：%1").arg(what)};
}

bool ReadBiffRecord(const QByteArray &stream, qsizetype at, BiffRecord &record) {
    // Fewer than four bytes left for a header means the stream has ended; that is not an error.
    if (at + 4 > stream.size()) return false;
    record.type = qFromLittleEndian<quint16>(stream.constData() + at);
    record.size = qFromLittleEndian<quint16>(stream.constData() + at + 2);
    record.body = at + 4;
    // A header whose size runs past the stream's end is broken, not ended.
    if (record.body + record.size > stream.size()) BiffBroken(QStringLiteral("记录超出了工作簿的末尾"));
    return true;
}

BiffCursor::BiffCursor(const QByteArray &stream, const BiffRecord &record) : stream_(stream), at_(record.body) {
    pieces_.push_back({record.body, record.body + record.size});
}

// Adds each CONTINUE record that directly follows as a piece, and moves `next` past it so the
// caller's scan resumes after them.
void BiffCursor::TakeContinues(qsizetype &next) {
    BiffRecord record;
    while (ReadBiffRecord(stream_, next, record) && record.type == biff::kContinue) {
        pieces_.push_back({record.body, record.body + record.size});
        next = record.body + record.size;
    }
}

void BiffCursor::NextPiece() {
    if (piece_ + 1 >= pieces_.size()) BiffBroken(QStringLiteral("记录比它说的短"));
    at_ = pieces_[++piece_].start;
}

const char *BiffCursor::Take(qsizetype bytes) {
    // The cursor moves to the next piece only when bytes are wanted, so a zero-byte take at a
    // record's end does not throw.
    while (AtPieceEnd() && bytes > 0)
        NextPiece();
    // A value lies within one record; only texts and skipped bytes run on into the next.
    if (pieces_[piece_].end - at_ < bytes) BiffBroken(QStringLiteral("记录比它说的短"));
    const char *data = stream_.constData() + at_;
    at_ += bytes;
    return data;
}

quint8 BiffCursor::U8() {
    return quint8(*Take(1));
}
quint16 BiffCursor::U16() {
    return qFromLittleEndian<quint16>(Take(2));
}
quint32 BiffCursor::U32() {
    return qFromLittleEndian<quint32>(Take(4));
}
double BiffCursor::F64() {
    const quint64 bits = qFromLittleEndian<quint64>(Take(8));
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

void BiffCursor::Skip(qint64 bytes) {
    while (bytes > 0) {
        if (AtPieceEnd()) NextPiece();
        // For example, skipping 10 bytes with 4 left in this piece takes 4 here and 6 from the
        // next.
        const qint64 step = std::min<qint64>(bytes, pieces_[piece_].end - at_);
        at_ += qsizetype(step);
        bytes -= step;
    }
}

std::string BiffCursor::Characters(quint32 count, quint8 flags) {
    QString text;
    // Reserves no more than the bytes that remain, so a large claimed count cannot over-reserve.
    text.reserve(qsizetype(std::min<qint64>(count, Left())));
    bool wide = flags & 1;
    while (count > 0) {
        if (AtPieceEnd()) {
            NextPiece();
            wide = U8() & 1; // the text goes on with flags of its own
        }
        const qsizetype width = wide ? 2 : 1;
        // Takes only the characters that fit whole here: 5 bytes left of wide text give 2
        // characters.
        const qsizetype here = std::min<qsizetype>(qsizetype(count), (pieces_[piece_].end - at_) / width);
        if (here == 0) BiffBroken(QStringLiteral("文字在记录中间断开"));
        const char *data = Take(here * width);
        for (qsizetype i = 0; i < here; ++i)
            text += wide ? QChar(qFromLittleEndian<quint16>(data + 2 * i)) : QChar(quint8(data[i]));
        count -= quint32(here);
    }
    return text.toStdString();
}

std::string BiffCursor::UnicodeString() {
    const quint16 count = U16();
    const quint8 flags = U8();
    return Characters(count, flags);
}

std::string BiffCursor::ShortUnicodeString() {
    const quint8 count = U8();
    const quint8 flags = U8();
    return Characters(count, flags);
}

std::string BiffCursor::RichString() {
    const quint16 count = U16();
    const quint8 flags = U8();
    // Rich-text runs take 4 bytes each, and the phonetic block its own byte count; both follow the
    // characters and are skipped.
    const quint16 runs = (flags & 0x08) ? U16() : 0;
    const quint32 phonetic = (flags & 0x04) ? U32() : 0;
    std::string text = Characters(count, flags);
    Skip(qint64(runs) * 4 + phonetic);
    return text;
}

qsizetype BiffCursor::Left() const {
    // Bytes left in this piece plus every later piece.
    qsizetype left = pieces_[piece_].end - at_;
    for (std::size_t i = piece_ + 1; i < pieces_.size(); ++i)
        left += pieces_[i].end - pieces_[i].start;
    return left;
}

qsizetype BiffCursor::Position() const {
    return at_;
}
