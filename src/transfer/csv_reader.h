#pragma once

#include <QString>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class TextDecoder;

enum class TextEncoding { Utf8, Gb18030 };

// One record of a delimited text file: its fields as UTF-8 and the line it starts on.
struct CsvRecord {
    qint64 line = 0;
    std::vector<std::string> fields;
    bool tooLong = false; // the record passed the size a record may have; its end was dropped
};

// Reads comma- or tab-separated text as RFC 4180 writes it (quoted fields with doubled
// quotes, separators and line breaks inside quotes, CRLF or LF), a piece at a time, so
// that memory stays the same whatever the file's size. The encoding is UTF-8 (with or
// without its byte-order mark) when the whole stream is valid UTF-8, else GB18030; the
// separator is the one the first line uses more.
class CsvReader {
  public:
    // Bytes a record may hold; a longer one is cut there and marked.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    // Reads the stream once to settle its encoding, then from its start again.
    explicit CsvReader(std::istream &in);
    ~CsvReader();

    TextEncoding Encoding() const { return encoding_; }
    char Separator() const { return separator_; }
    // The next record; false at the end of the stream. Throws CsvError when the bytes are
    // not text in the encoding found.
    bool Next(CsvRecord &record);
    // Bytes read of the stream so far, for progress.
    qint64 BytesRead() const { return bytesRead_; }

  private:
    bool Fill(); // decodes the next piece; false at the end
    int Peek();  // the next decoded byte, -1 at the end
    void DetectSeparator();

    std::istream &in_;
    std::unique_ptr<TextDecoder> decoder_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    char separator_ = ',';
    std::string buffer_;
    std::size_t pos_ = 0;
    qint64 bytesRead_ = 0;
    qint64 line_ = 1;
    bool atEnd_ = false;
    bool broken_ = false; // a byte that is no text follows the buffer
};

// The stream is not text: a byte sequence its encoding does not have, or a zero byte.
struct CsvError {
    qint64 line;
};
