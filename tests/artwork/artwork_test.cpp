/*
 * Checks the bundled artwork. It tests the background JPEG's encoding, and that its drawn regions
 * sit where the controls are. It tests the notebook icons' sizes, depth and colours, the
 * application icon's likeness to the grey notebook, and the submit glyph's format and transparent
 * colour. Raw resource bytes come through ResourceBytes and are read with the endian helpers.
 * Decoded images come from the artwork functions. The BackgroundPicture fixture decodes the
 * background once per suite and shares it through a static pointer, and its Extent finds the
 * bounding box of the pixels that match a colour test.
 */
#include "artwork.h"

#include <QFile>
#include <QRect>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray ResourceBytes(const char *name) {
    QFile file(QStringLiteral(":/ruvo/") + QLatin1String(name));
    // EXPECT rather than ASSERT: a missing resource records a failure, and the test goes on with
    // whatever readAll returns.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

quint8 Byte(const QByteArray &data, qsizetype at) {
    return static_cast<quint8>(data.at(at));
}
quint16 BigEndian16(const QByteArray &data, qsizetype at) {
    // The first byte is the high one: bytes FF D8 give 0xFFD8.
    return quint16(Byte(data, at) << 8 | Byte(data, at + 1));
}
quint16 LittleEndian16(const QByteArray &data, qsizetype at) {
    return quint16(Byte(data, at) | Byte(data, at + 1) << 8);
}
quint32 LittleEndian32(const QByteArray &data, qsizetype at) {
    // The low half comes first, so bytes 01 00 00 00 give 1.
    return quint32(LittleEndian16(data, at) | LittleEndian16(data, at + 2) << 16);
}

// ---- background -------------------------------------------------------------------------

TEST(Background, IsABaselineJfifWithThreeFullResolutionComponents) {
    const QByteArray jpeg = BackgroundStream();
    // More than 4 bytes, so the two markers read at offsets 0 and 2 are in range.
    ASSERT_GT(jpeg.size(), 4);
    ASSERT_EQ(BigEndian16(jpeg, 0), 0xFFD8);
    ASSERT_EQ(BigEndian16(jpeg, 2), 0xFFE0) << "APP0 first";
    // APP0's length occupies bytes 4 and 5, so its identifier starts at offset 6.
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));

    bool sawFrame = false;
    // The walk starts after SOI. Each step needs a marker and a length, hence at + 4 <= size.
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        const quint16 marker = BigEndian16(jpeg, at);
        ASSERT_EQ(marker & 0xFF00, 0xFF00) << "marker expected at " << at;
        // After SOS comes entropy-coded data, which is not split into segments, so the walk cannot
        // go on.
        if (marker == 0xFFDA) // start of scan: the frame header has come before it
            break;
        const quint16 length = BigEndian16(jpeg, at + 2);
        // The start-of-frame markers other than SOF0; C4 and CC lie in that range but are table
        // markers.
        if (marker >= 0xFFC1 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFCC)
            FAIL() << "frame type other than baseline: " << std::hex << marker;
        if (marker == 0xFFC0) {
            sawFrame = true;
            // SOF0 layout: precision at +4, height at +5, width at +7, component count at +9, then
            // three bytes per component with the sampling byte second. 0x11 means 1x1 sampling, so
            // there is no chroma subsampling.
            EXPECT_EQ(Byte(jpeg, at + 4), 8) << "bits per sample";
            EXPECT_EQ(BigEndian16(jpeg, at + 5), 581) << "height";
            EXPECT_EQ(BigEndian16(jpeg, at + 7), 680) << "width";
            ASSERT_EQ(Byte(jpeg, at + 9), 3) << "components";
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(Byte(jpeg, at + 11 + 3 * c), 0x11) << "sampling of component " << c;
        }
        // The length counts itself but not the marker: a segment at 2 with length 16 puts the next
        // one at 20.
        at += 2 + length;
    }
    EXPECT_TRUE(sawFrame);
}

bool IsRed(QColor c) {
    return c.red() > 150 && c.green() < 120 && c.blue() < 120;
}
bool IsWhite(QColor c) {
    return c.red() > 245 && c.green() > 245 && c.blue() > 245;
}
bool IsLightFace(QColor c) {
    return c.red() > 210 && c.green() > 210 && c.blue() > 210;
}
// Neutral means green and blue are each within 16 of red; red alone sets the brightness range. The
// band range 170–236 overlaps the frame range 140–200.
bool IsNeutralGrey(QColor c, int low, int high) {
    return std::abs(c.red() - c.blue()) < 16 && std::abs(c.red() - c.green()) < 16 && c.red() >= low &&
           c.red() <= high;
}
bool IsBandGrey(QColor c) {
    return IsNeutralGrey(c, 170, 236);
}
bool IsFrameGrey(QColor c) {
    return IsNeutralGrey(c, 140, 200);
}

class BackgroundPicture : public testing::Test {
  protected:
    // Decoded once for the whole suite, and copied to the heap so every test reads the same image.
    static void SetUpTestSuite() {
        const TDecodedPicture decoded = LoadBackground();
        ASSERT_TRUE(decoded.Ok()) << decoded.Error.toStdString();
        picture = new QImage(decoded.Image);
    }
    static void TearDownTestSuite() { delete picture; }

    // The rectangle holding every pixel in `area` for which `belongs` holds.
    static QRect Extent(QRect area, const std::function<bool(QColor)> &belongs) {
        // A default QRect is empty, and uniting it with a pixel gives that pixel's rect, so an
        // empty result means no pixel matched.
        QRect extent;
        // Both bounds are inclusive, since QRect's bottom and right are the last row and column
        // inside it.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (belongs(picture->pixelColor(x, y))) extent |= QRect(x, y, 1, 1);
        return extent;
    }

    static inline QImage *picture = nullptr;
};

TEST_F(BackgroundPicture, HasItsSize) {
    EXPECT_EQ(picture->size(), QSize(680, 581));
}

TEST_F(BackgroundPicture, RegionsLieWhereTheControlsAre) {
    const struct {
        const char *what;
        int x, y;
        bool (*holds)(QColor);
    } probes[] = {
        {"title band, left of the faces", 200, 6, IsBandGrey},
        {"title band, between the faces", 452, 60, IsBandGrey},
        {"title band, right of the faces", 610, 60, IsBandGrey},
        {"close face", 628, 14, IsRed},
        {"close face", 667, 20, IsRed},
        {"face 数据录入", 425, 52, IsLightFace},
        {"face 数据录入", 330, 72, IsLightFace},
        {"face 预警提示", 585, 52, IsLightFace},
        {"face 预警提示", 480, 72, IsLightFace},
        {"panel frame at row 78", 300, 78, IsFrameGrey},
        {"panel frame, left", 1, 300, IsFrameGrey},
        {"panel under the grid", 300, 300, IsWhite},
        {"panel under the entry row", 600, 508, IsWhite},
        {"panel, rightmost column inside the frame", 676, 200, IsWhite},
        // The last column a first showing draws, 678 wide.
        {"panel frame, right", 677, 510, IsFrameGrey},
    };
    // Each probe tests a single pixel against the colour test for its region.
    for (const auto &p : probes) {
        const QColor c = picture->pixelColor(p.x, p.y);
        EXPECT_TRUE(p.holds(c)) << p.what << " at " << p.x << "," << p.y << ": " << c.name().toStdString();
    }
}

TEST_F(BackgroundPicture, CloseFaceLiesInsideSpeedButton2) {
    const QRect button(621, 3, 52, 22);
    // The band's top 78 rows, from x 598 to the right edge.
    const QRect red = Extent(QRect(598, 0, 82, 78), IsRed); // right of the mode faces
    ASSERT_FALSE(red.isEmpty());
    EXPECT_TRUE(button.contains(red))
        << red.x() << "," << red.y() << " " << red.width() << "x" << red.height();
}

TEST_F(BackgroundPicture, ModeFacesLieInsideTheirButtons) {
    const struct {
        const char *what;
        QRect button;
    } faces[] = {{"数据录入 (SpeedButton1)", QRect(309, 45, 130, 32)},
                 {"预警提示 (SpeedButton3)", QRect(468, 45, 127, 32)}};
    for (const auto &f : faces) {
        // A face is whatever differs from the band around it; search a margin beyond the button.
        const QRect search = f.button.adjusted(-12, -12, 12, 0) & QRect(0, 0, 680, 78);
        const QRect face = Extent(search, [](QColor c) { return !IsBandGrey(c); });
        ASSERT_FALSE(face.isEmpty()) << f.what;
        EXPECT_TRUE(f.button.contains(face))
            << f.what << ": " << face.x() << "," << face.y() << " " << face.width() << "x" << face.height();
    }
}

TEST_F(BackgroundPicture, BottomLeftGraphicStaysLeftOfTheLabels) {
    // The strip's colour at (400, 560) serves as the base. A pixel belongs to the graphic when its
    // channel differences add up to more than 24.
    const QColor base = picture->pixelColor(400, 560);
    const auto differs = [base](QColor c) {
        return std::abs(c.red() - base.red()) + std::abs(c.green() - base.green()) +
                   std::abs(c.blue() - base.blue()) >
               24;
    };
    // Rows 532 to 580, the last 49 rows of the 581-high picture.
    const QRect graphic = Extent(QRect(0, 532, 680, 49), differs);
    ASSERT_FALSE(graphic.isEmpty()) << "no graphic at the bottom left";
    EXPECT_LT(graphic.right(), 93) << "Label1 and Label2 start at x 93";
}

// ---- icons --------------------------------------------------------------------------------

// The bits per pixel of every image of an ICO file, from its directory and its bitmap header.
std::vector<int> IcoBitsPerPixel(const QByteArray &ico) {
    std::vector<int> bits;
    // The ICO header is 6 bytes, with the image count at offset 4. Directory entries of 16 bytes
    // follow.
    const int count = LittleEndian16(ico, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const int directoryBits = LittleEndian16(ico, entry + 6);
        const quint32 offset = LittleEndian32(ico, entry + 12);
        // Each entry's bit count sits at +6 and its image offset at +12. The bitmap header's bit
        // count sits at +14 from that offset.
        const int headerBits = LittleEndian16(ico, offset + 14);
        // -1 marks an image whose two bit counts disagree.
        bits.push_back(directoryBits == headerBits ? headerBits : -1);
    }
    return bits;
}

QImage IconImage(const QIcon &icon, int size) {
    // A device pixel ratio of 1.0 keeps the pixmap at exactly size x size. A single format lets
    // images from different sources compare pixel for pixel.
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

struct NotebookCase {
    TNotebook colour;
    const char *file;
    bool (*isCoverColour)(QColor);
};

// Exactly equal channels between 65 and 249, so black outlines and white labels are not counted.
bool IsGreyCover(QColor c) {
    return c.red() == c.green() && c.green() == c.blue() && c.red() > 64 && c.red() < 250;
}
// The blue and red tests demand zero in the other channels, as the pure palette colours have.
bool IsBlueCover(QColor c) {
    return c.blue() >= 128 && c.red() == 0 && c.green() == 0;
}
bool IsRedCover(QColor c) {
    return c.red() >= 128 && c.green() == 0 && c.blue() == 0;
}

const NotebookCase notebooks[] = {
    {TNotebook::Grey, "notebook_grey.ico", IsGreyCover},
    {TNotebook::Blue, "notebook_blue.ico", IsBlueCover},
    {TNotebook::Red, "notebook_red.ico", IsRedCover},
};

TEST(NotebookIcons, HoldA32And16ImageOfSixteenColours) {
    for (const NotebookCase &n : notebooks) {
        const QIcon icon = NotebookIcon(n.colour);
        const QList<QSize> sizes = icon.availableSizes();
        EXPECT_EQ(sizes.size(), 2) << n.file;
        EXPECT_TRUE(sizes.contains(QSize(32, 32))) << n.file;
        EXPECT_TRUE(sizes.contains(QSize(16, 16))) << n.file;
        // {4, 4}: both images are 16-colour bitmaps whose directory and header agree.
        EXPECT_EQ(IcoBitsPerPixel(ResourceBytes(n.file)), (std::vector<int>{4, 4})) << n.file;
    }
}

TEST(NotebookIcons, LargeImageCarriesTheColourAndAWhiteLabel) {
    for (const NotebookCase &n : notebooks) {
        const QImage large = IconImage(NotebookIcon(n.colour), 32);
        EXPECT_EQ(large.pixelColor(0, 0).alpha(), 0) << n.file << ": corner transparent";
        EXPECT_EQ(large.pixelColor(17, 12), QColor(Qt::white)) << n.file << ": label";
        // A pixel counts toward cover only in the pass where other is this notebook. otherCover
        // counts pixels that match a different notebook's cover test.
        int cover = 0, otherCover = 0;
        for (const NotebookCase &other : notebooks)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const QColor c = large.pixelColor(x, y);
                    if (c.alpha() == 0) continue;
                    if (other.colour == n.colour)
                        cover += n.isCoverColour(c);
                    else if (other.colour != TNotebook::Grey) // the label's lines are grey
                        otherCover += other.isCoverColour(c);
                }
        // More than 200 of the 1024 pixels.
        EXPECT_GT(cover, 200) << n.file;
        EXPECT_EQ(otherCover, 0) << n.file << " shows another notebook's colour";
    }
}

TEST(NotebookIcons, SmallImageIsTheGreyNotebookInAllThree) {
    const QImage grey = IconImage(NotebookIcon(TNotebook::Grey), 16);
    int greyCover = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            greyCover += grey.pixelColor(x, y).alpha() != 0 && IsGreyCover(grey.pixelColor(x, y));
    // More than 40 of the 256 pixels. Each of the three small images must equal the grey one.
    EXPECT_GT(greyCover, 40);
    for (const NotebookCase &n : notebooks)
        EXPECT_EQ(IconImage(NotebookIcon(n.colour), 16), grey) << n.file;
}

TEST(ApplicationIcon, HasTheGreyNotebooksImages) {
    const QIcon app = ApplicationIcon();
    const QIcon grey = NotebookIcon(TNotebook::Grey);
    // Exactly two sizes, whose images equal the grey notebook's at 32 and 16.
    ASSERT_EQ(app.availableSizes().size(), 2);
    for (int size : {32, 16})
        EXPECT_EQ(IconImage(app, size), IconImage(grey, size)) << size;
    EXPECT_EQ(IcoBitsPerPixel(ResourceBytes("ruvo.ico")), (std::vector<int>{4, 4}));
}

// ---- submit glyph -------------------------------------------------------------------------

TEST(SubmitGlyph, IsA24BitBitmapWithATransparentColourAtItsCorners) {
    const QByteArray bmp = ResourceBytes("submit.bmp");
    // More than 30 bytes, so the bits-per-pixel field at offsets 28 and 29 is in range.
    ASSERT_GT(bmp.size(), 30);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    // The 14-byte file header comes first, so the info header's bit count lands at offset 28.
    EXPECT_EQ(LittleEndian16(bmp, 28), 24) << "bits per pixel";

    const QImage glyph = SubmitGlyph().toImage();
    ASSERT_EQ(glyph.size(), QSize(64, 22));
    // The bottom-left pixel sets the transparent colour, and the other three corners must match
    // it.
    const QColor transparent = glyph.pixelColor(0, 21);
    for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(63, 21)})
        EXPECT_EQ(glyph.pixelColor(corner), transparent) << corner.x() << "," << corner.y();
    // The face and the characters must not be drawn in the transparent colour.
    int transparentInside = 0, characterPixels = 0;
    // A 2-pixel margin is left at each edge: rows 2–19, columns 2–61.
    for (int y = 2; y < 20; ++y)
        for (int x = 2; x < 62; ++x) {
            const QColor c = glyph.pixelColor(x, y);
            transparentInside += c == transparent;
            // Mid greys from 60 to 170 are counted as the characters' pixels.
            characterPixels += IsNeutralGrey(c, 60, 170);
        }
    EXPECT_EQ(transparentInside, 0);
    EXPECT_GT(characterPixels, 20) << "the grey characters 提交";
    EXPECT_TRUE(IsLightFace(glyph.pixelColor(6, 11)));
}

} // namespace
