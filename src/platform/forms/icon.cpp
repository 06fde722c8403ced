/*
 * Holds a picture either as a decoded image or as an icon with several images. Icon files are read
 * through Qt's image reader and all other files through the JPEG decoder. Setting one kind clears
 * the other, so a picture never holds both. TIcon::Assign turns a picture into an icon handle with
 * a single image.
 */
#include "forms/icon.h"

#include "jpeg/jpeg_decoder.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <cstdlib>

QSize TPicture::Size() const {
    if (!graphic_.isNull()) return graphic_.size();
    QSize largest;
    for (const QSize &size : icon_.availableSizes())
        if (size.width() * size.height() > largest.width() * largest.height()) largest = size;
    return largest;
}

void TPicture::SetGraphic(const QImage &image) {
    graphic_ = image;
    icon_ = QIcon();
}

void TPicture::SetIcon(const QIcon &icon) {
    icon_ = icon;
    graphic_ = QImage();
}

void TIcon::Assign(const TPicture *picture) {
    if (!picture || picture->Empty()) {
        handle_ = QIcon();
        return;
    }
    if (!picture->HasIcon()) {
        handle_ = QIcon(QPixmap::fromImage(picture->Graphic()));
        return;
    }
    // One image only: asked for another size, the icon scales this one rather than
    // switching to a smaller image of another colour.
    const QIcon &icon = picture->Icon();
    QSize nearest;
    // Picks the image whose width is closest to 32, and on a tie the larger one. For example,
    // given 24 and 40, both are 8 away, so 40 is chosen.
    for (const QSize &size : icon.availableSizes()) {
        const int distance = std::abs(size.width() - StandardSize);
        if (!nearest.isValid() || distance < std::abs(nearest.width() - StandardSize) ||
            (distance == std::abs(nearest.width() - StandardSize) && size.width() > nearest.width()))
            nearest = size;
    }
    // When the icon lists no sizes, its pixmap is requested at 32 × 32.
    if (!nearest.isValid()) nearest = QSize(StandardSize, StandardSize);
    handle_ = QIcon(icon.pixmap(nearest));
}

QString TPicture::LoadFromFile(const QString &file) {
    graphic_ = QImage();
    icon_ = QIcon();
    // Only the extension decides the format, case-insensitively, so "A.ICO" also counts as an icon
    // file.
    if (file.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
        icon_ = LoadIconFile(file);
        return icon_.isNull() ? QStringLiteral("no icon") : QString();
    }
    QFile stream(file);
    if (!stream.open(QIODevice::ReadOnly)) return stream.errorString();
    const TDecodedPicture decoded = DecodeJpeg(stream.readAll());
    // On failure both members stay cleared from above, so the picture is empty and the returned
    // text says why.
    if (decoded.Ok()) graphic_ = decoded.Image;
    return decoded.Error;
}

QIcon LoadIconFile(const QString &file) {
    QIcon icon;
    QImageReader reader(file);
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
