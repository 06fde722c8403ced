#pragma once

#include <cstddef>
#include <string>

// Bytes of one encoding turned into UTF-8 by the C library's iconv. A character cut by the
// end of one piece is finished with the next piece.
class TextDecoder {
  public:
    explicit TextDecoder(const char *fromEncoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // Appends the UTF-8 of `size` bytes to `out`; false at a byte sequence the encoding
    // does not have (nothing after it is decoded).
    bool Decode(const char *data, std::size_t size, std::string &out);
    // False when the input ended inside a character.
    bool Finish() const { return pending_.empty(); }

  private:
    void *cd_;
    std::string pending_; // the start of a character cut by the end of a piece
};
