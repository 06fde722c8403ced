/*
 * Converts input pieces to UTF-8 with one iconv descriptor held for the object's life. A character
 * cut off at a piece's end waits in pending_ and is put in front of the next piece.
 */
#include "transfer/text_decoder.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

TextDecoder::TextDecoder(const char *fromEncoding) : cd_(iconv_open("UTF-8", fromEncoding)) {
    if (cd_ == reinterpret_cast<void *>(-1))
        throw std::runtime_error(std::string("iconv cannot read ") + fromEncoding);
}

TextDecoder::~TextDecoder() {
    iconv_close(static_cast<iconv_t>(cd_));
}

bool TextDecoder::Decode(const char *data, std::size_t size, std::string &out) {
    std::string input = std::move(pending_);
    pending_.clear();
    input.append(data, size);
    char *in = input.data();
    std::size_t inLeft = input.size();
    char buffer[16384];
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(static_cast<iconv_t>(cd_), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, std::size_t(outPtr - buffer));
        // Success means all input was converted. E2BIG only means the 16 KiB buffer filled and was
        // already appended, so the loop goes on.
        if (rc != std::size_t(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) {
            pending_.assign(in, inLeft);
            return true;
        }
        return false; // EILSEQ
    }
    return true;
}
