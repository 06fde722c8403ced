#pragma once

#include "transfer/record_source.h"

#include <QString>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class TextDecoder;

enum class TextEncoding { Utf8, Gb18030 };

// Reads comma- or tab-separated text as RFC 4180 writes it (quoted fields with doubled
// quotes, separators and line breaks inside quotes, CRLF or LF), a piece at a time, so
// that memory stays the same whatever the file's size. The encoding is UTF-8 (with or
// without its byte-order mark) when the whole stream is valid UTF-8, else GB18030; the
// separator is the one the first line uses more. Records are numbered as a spreadsheet
// numbers the rows it opens them into: a line break inside quotes starts no new one.
class CsvReader : public RecordSource {
  public:
    // Reads the stream once to settle its encoding, then from its start again. `size` is the
    // stream's length, for progress.
    explicit CsvReader(std::istream &in, qint64 size = 0);
    ~CsvReader() override;

    TextEncoding Encoding() const { return encoding_; }
    char Separator() const { return separator_; }
    // The next record; false at the end of the stream. Throws CsvError when the bytes are
    // not text in the encoding found, or at the end when a quote was never closed.
    bool Next(CsvRecord &record) override;
    // Bytes read of the stream so far, for progress.
    qint64 BytesRead() const { return bytesRead_; }
    qint64 WorkDone() const override { return bytesRead_; }
    qint64 TotalWork() const override { return size_; }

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
    qint64 size_ = 0;
    qint64 line_ = 1; // the record being read
    bool atEnd_ = false;
    bool broken_ = false; // a byte that is no text follows the buffer
};

// The stream cannot be read as records: it is not text (a byte sequence its encoding does not
// have, or a zero byte), or a quote opened on `line` is never closed, so where any record after
// it ends cannot be told.
struct CsvError {
    enum class Kind { NotText, UnclosedQuote };
    qint64 line;
    Kind kind = Kind::NotText;
};
