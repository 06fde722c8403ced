#include "artwork.h"

#include <QFile>
#include <QImageReader>
#include <QList>

namespace {

QString NotebookPath(TNotebook colour) {
    switch (colour) {
    case TNotebook::Blue:
        return QStringLiteral(":/ruvo/notebook_blue.ico");
    case TNotebook::Red:
        return QStringLiteral(":/ruvo/notebook_red.ico");
    case TNotebook::Grey:
        break;
    }
    return QStringLiteral(":/ruvo/notebook_grey.ico");
}

QList<QImage> IconImages(const QString &path) {
    QList<QImage> images;
    QImageReader reader(path);
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        if (!image.isNull()) images.append(image);
    }
    return images;
}

QIcon IconOf(const QList<QImage> &images) {
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace

QByteArray BackgroundStream() {
    QFile file(QStringLiteral(":/ruvo/background.jpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TDecodedPicture LoadBackground() {
    return DecodeJpeg(BackgroundStream());
}

QIcon NotebookIcon(TNotebook colour) {
    return IconOf(IconImages(NotebookPath(colour)));
}

QPixmap SubmitGlyph() {
    return QPixmap(QStringLiteral(":/ruvo/submit.bmp"));
}

QIcon ApplicationIcon() {
    return IconOf(IconImages(QStringLiteral(":/ruvo/ruvo.ico")));
}
