#include "jpeg/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

static_assert(JCS_EXTENSIONS, "libjpeg-turbo's extended colour spaces are needed");

namespace {

// libjpeg's default handler calls exit(); this one jumps back to the decoder instead.
struct ErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Return;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpBackWithMessage(j_common_ptr cinfo) {
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    cinfo->err->format_message(cinfo, manager->Message);
    std::longjmp(manager->Return, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0) // a warning: the data is damaged
        JumpBackWithMessage(cinfo);
}

// Every step that may fail. Holds nothing with a destructor, so a jump out of it
// leaks nothing; `image` lives in the caller's frame.
bool DecodeSteps(jpeg_decompress_struct *cinfo, ErrorManager *errors, const QByteArray &stream,
                 QImage *image) {
    if (setjmp(errors->Return)) return false;

    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char *>(stream.constData()),
                 static_cast<unsigned long>(stream.size()));
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(cinfo);

    *image = QImage(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height),
                    QImage::Format_RGBX8888);
    if (image->isNull()) {
        std::snprintf(errors->Message, sizeof errors->Message, "Picture too large: %u x %u",
                      cinfo->output_width, cinfo->output_height);
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(cinfo->output_scanline));
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

TDecodedPicture DecodeJpeg(const QByteArray &stream) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = JumpBackWithMessage;
    errors.Base.emit_message = OnMessage;

    TDecodedPicture result;
    const bool decoded = DecodeSteps(&cinfo, &errors, stream, &result.Image);
    jpeg_destroy_decompress(&cinfo);
    if (!decoded) {
        result.Image = QImage();
        result.Error = QString::fromLocal8Bit(errors.Message);
    }
    return result;
}
