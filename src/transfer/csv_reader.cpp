/*
 * Reads CSV records from a stream in 64 KiB pieces. The constructor first scans the whole stream
 * to choose UTF-8 or GB18030, rewinds, skips a byte-order mark and looks ahead at the first line
 * to pick a comma or a tab. Next then takes one record at a time from buffer_, and Peek calls Fill
 * to refill it with decoded bytes whenever it runs dry. A decoding failure or a zero byte is kept
 * in broken_ and thrown only once the text decoded before it has been used.
 */
#include "transfer/csv_reader.h"

#include "transfer/text_decoder.h"

#include <QByteArrayView>

namespace {

constexpr std::size_t kPiece = 1 << 16;

// Whether every byte from the stream's current place on is UTF-8. Qt checks each piece
// up to its last whole character; a character cut by the piece's end goes with the next.
bool IsUtf8(std::istream &in) {
    std::string bytes;
    char piece[kPiece];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        bytes.append(piece, std::size_t(in.gcount()));
        std::size_t whole = bytes.size();
        // Walks back to the last lead byte. Example: a piece ending E4 B8 has B8 at back 1 (a
        // continuation byte), then E4 at back 2, which needs 3 bytes; 3 > 2, so those two bytes
        // carry over to the next piece.
        for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) whole = bytes.size() - back;
            break;
        }
        if (!QByteArrayView(bytes.data(), qsizetype(whole)).isValidUtf8()) return false;
        bytes.erase(0, whole);
    }
    // Bytes left over at the end are a character cut short, so the stream is not UTF-8.
    return bytes.empty();
}

} // namespace

CsvReader::CsvReader(std::istream &in, qint64 size) : in_(in), size_(size) {
    encoding_ = IsUtf8(in_) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
    // The scan left the end-of-file flags set; seekg would fail unless they are cleared first.
    in_.clear();
    in_.seekg(0);
    if (encoding_ == TextEncoding::Gb18030) decoder_ = std::make_unique<TextDecoder>("GB18030");
    Peek();
    if (buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0) pos_ += 3;
    DetectSeparator();
}

CsvReader::~CsvReader() = default;

bool CsvReader::Fill() {
    // What decoded before a bad byte is read first, so the error names the bad byte's line.
    if (broken_) throw CsvError{line_};
    if (atEnd_) return false;
    // Dropping the used bytes keeps the buffer to about one piece plus any look-ahead.
    buffer_.erase(0, pos_);
    pos_ = 0;
    char piece[kPiece];
    in_.read(piece, sizeof piece);
    const std::size_t got = std::size_t(in_.gcount());
    bytesRead_ += qint64(got);
    if (got == 0) {
        atEnd_ = true;
        // Finish failing means the input ended inside a multibyte sequence.
        if (decoder_ && !decoder_->Finish()) throw CsvError{line_};
        return false;
    }
    const std::size_t before = buffer_.size();
    // UTF-8 was checked whole before reading: its bytes are the text as they stand.
    if (!decoder_)
        buffer_.append(piece, got);
    else if (!decoder_->Decode(piece, got, buffer_))
        broken_ = true;
    // No text holds a zero byte; a file that does is not one.
    if (const std::size_t zero = buffer_.find('\0', before); zero != std::string::npos) {
        buffer_.resize(zero);
        broken_ = true;
    }
    // Throws now only when nothing decoded before the bad byte remains unread.
    if (broken_ && pos_ >= buffer_.size()) throw CsvError{line_};
    return true;
}

int CsvReader::Peek() {
    while (pos_ >= buffer_.size())
        if (!Fill()) return -1;
    // Returned as unsigned so that bytes from 0x80 up stay apart from -1, the end.
    return static_cast<unsigned char>(buffer_[pos_]);
}

// The first line's separators outside quotes, read ahead without consuming them.
void CsvReader::DetectSeparator() {
    std::size_t commas = 0, tabs = 0, offset = 0;
    bool inQuotes = false;
    // The look-ahead is bounded, and it is relative to pos_, so it stays valid when Fill moves the
    // buffer. A doubled quote toggles twice and leaves the state as it was.
    while (offset < kMaxRecordBytes) {
        while (pos_ + offset >= buffer_.size())
            if (!Fill()) goto done;
        const char c = buffer_[pos_ + offset++];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == '\n' || c == '\r'))
            break;
        else if (!inQuotes && c == ',')
            ++commas;
        else if (!inQuotes && c == '\t')
            ++tabs;
    }
done:
    // A tie goes to the comma, including a first line with neither.
    separator_ = tabs > commas ? '\t' : ',';
}

bool CsvReader::Next(CsvRecord &record) {
    record.fields.clear();
    record.tooLong = false;
    if (Peek() < 0) return false;
    record.line = line_;
    std::string field;
    std::size_t total = 0;
    bool inQuotes = false, quoted = false;
    qint64 quoteLine = 0;
    // total counts every byte of the record, separators included. Bytes past kMaxRecordBytes are
    // dropped and the rest of the record is still read to its end.
    const auto keep = [&](char c) {
        if (++total <= kMaxRecordBytes)
            field.push_back(c);
        else
            record.tooLong = true;
    };
    const auto endField = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        quoted = false;
    };
    for (;;) {
        const int next = Peek();
        if (next < 0) {
            if (inQuotes) throw CsvError{quoteLine, CsvError::Kind::UnclosedQuote};
            break;
        }
        const char c = char(next);
        ++pos_;
        if (inQuotes) {
            if (c == '"') {
                if (Peek() == '"') {
                    ++pos_;
                    keep('"');
                } else {
                    inQuotes = false;
                }
                continue;
            }
            keep(c);
        } else if (c == separator_) {
            // On overflow the field is dropped instead of pushed, so a too-long record comes back
            // with fewer fields.
            if (++total > kMaxRecordBytes) {
                record.tooLong = true;
                field.clear();
                quoted = false;
            } else {
                endField();
            }
        } else if (c == '\r' || c == '\n') {
            // CRLF counts as one line break, and a lone CR also ends the record.
            if (c == '\r' && Peek() == '\n') ++pos_;
            ++line_;
            break;
        } else if (c == '"' && field.empty() && !quoted) {
            inQuotes = quoted = true;
            quoteLine = line_;
        } else {
            keep(c);
        }
    }
    // Pushes the last field; an empty line gives one empty field.
    endField();
    return true;
}
