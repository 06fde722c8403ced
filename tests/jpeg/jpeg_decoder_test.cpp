/*
 * Tests DecodeJpeg on streams made here with libjpeg from generated pictures. A colour and a grey
 * stream must come back at their size and near their colours; damaged streams must give an error
 * text and a null image; the error must be libjpeg's own message; and a failure must not stop the
 * next decode. EncodeJpeg and Quadrants make the inputs, and ExpectNear compares the colours
 * channel by channel.
 */
#include "jpeg/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Encodes `image` as a baseline JFIF stream with libjpeg, every component at full
// resolution, so that decoded colours can be compared closely.
QByteArray EncodeJpeg(const QImage &source, bool grey = false) {
    // An 8-bit packed format whose scan lines are exactly the bytes libjpeg reads: one per pixel
    // for grey, three for RGB.
    const QImage image = source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Highest quality with baseline tables forced, to keep the loss within the tolerance of
    // ExpectNear.
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Must come after jpeg_set_defaults, which would otherwise subsample the colour components; a
    // factor of 1 keeps every component at full resolution.
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes a non-const row pointer but only reads from it.
        auto row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and then released with
    // free.
    QByteArray stream(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return stream;
}

// Four solid quadrants; the size is no multiple of 8 so that partial blocks and
// row strides are exercised.
QImage Quadrants(int width, int height) {
    const QColor colours[] = {Qt::red, QColor(0, 160, 0), Qt::blue, Qt::white};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
    return image;
}

void ExpectNear(QColor actual, QColor expected, const char *where) {
    // Per channel, on the 0..255 scale.
    constexpr int tolerance = 3;
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << where;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << where;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << where;
}

TEST(DecodeJpeg, GoodStreamGivesItsSizeAndColours) {
    const QImage source = Quadrants(83, 45);
    const TDecodedPicture picture = DecodeJpeg(EncodeJpeg(source));

    ASSERT_TRUE(picture.Ok()) << picture.Error.toStdString();
    ASSERT_EQ(picture.Image.size(), source.size());
    EXPECT_EQ(picture.Image.format(), QImage::Format_RGBX8888);
    // Away from the quadrant edges, where the codec's ringing cannot reach.
    const struct {
        int x, y;
    } probes[] = {{4, 4}, {20, 18}, {60, 4}, {78, 18}, {4, 40}, {30, 30}, {60, 40}, {78, 27}};
    for (const auto &p : probes) {
        const std::string where = std::to_string(p.x) + "," + std::to_string(p.y);
        ExpectNear(picture.Image.pixelColor(p.x, p.y), source.pixelColor(p.x, p.y), where.c_str());
    }
}

TEST(DecodeJpeg, GreyStreamDecodesToEqualChannels) {
    QImage source(16, 16, QImage::Format_RGB32);
    source.fill(QColor(90, 90, 90));
    // The encoder converts to Grayscale8, so the stream has one component.
    const TDecodedPicture picture = DecodeJpeg(EncodeJpeg(source, /*grey=*/true));

    ASSERT_TRUE(picture.Ok()) << picture.Error.toStdString();
    ExpectNear(picture.Image.pixelColor(8, 8), QColor(90, 90, 90), "centre");
}

TEST(DecodeJpeg, DamagedStreamsReportAnErrorAndNoPicture) {
    const QByteArray good = EncodeJpeg(Quadrants(64, 48));
    // indexOf gives -1 when the bytes are absent, which the assertion rejects.
    const qsizetype scanStart = good.indexOf("\xFF\xDA");
    ASSERT_GT(scanStart, 0);
    // Halfway between that position and the end; for example, 200 and 1000 give 600.
    const qsizetype midScan = (scanStart + good.size()) / 2;
    QByteArray earlyEnd = good;
    earlyEnd[midScan] = char(0xFF); // an end-of-image marker amid the entropy-coded data
    earlyEnd[midScan + 1] = char(0xD9);
    const struct {
        const char *name;
        QByteArray stream;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is no picture at all, only text", 36)},
        {"only the start-of-image marker", good.left(2)},
        {"cut inside the header", good.left(40)},
        {"cut in the scan data", good.left(midScan)},
        {"end of image missing", good.left(good.size() - 2)},
        {"end of image in the middle of the scan", earlyEnd},
    };
    // Each damaged stream must fail in all three ways at once: not Ok, a message, and no image
    // left over.
    for (const auto &c : cases) {
        const TDecodedPicture picture = DecodeJpeg(c.stream);
        EXPECT_FALSE(picture.Ok()) << c.name;
        EXPECT_FALSE(picture.Error.isEmpty()) << c.name;
        EXPECT_TRUE(picture.Image.isNull()) << c.name;
    }
}

TEST(DecodeJpeg, ErrorTextIsLibjpegsMessage) {
    // The decoder passes libjpeg's message text through unchanged.
    EXPECT_EQ(DecodeJpeg(QByteArray("GIF89a", 6)).Error.toStdString(),
              "Not a JPEG file: starts with 0x47 0x49");
}

TEST(DecodeJpeg, DecoderRecoversAfterAFailure) {
    const QByteArray good = EncodeJpeg(Quadrants(24, 16));
    // A half stream fails first, and the very same good stream must then decode as if nothing had
    // happened.
    ASSERT_FALSE(DecodeJpeg(good.left(good.size() / 2)).Ok());
    EXPECT_TRUE(DecodeJpeg(good).Ok());
}

} // namespace
