/*
 * Hands out the program's embedded pictures from the Qt resource file: the background as raw bytes
 * or decoded, notebook icons by colour, the submit glyph and the program icon.
 */
#include "artwork.h"

#include "forms/icon.h"

#include <QFile>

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
    // Grey, and any value outside the three named ones, gets the grey icon here.
    return QStringLiteral(":/ruvo/notebook_grey.ico");
}

} // namespace

QByteArray BackgroundStream() {
    QFile file(QStringLiteral(":/ruvo/background.jpg"));
    // A resource that cannot be opened yields an empty array rather than an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TDecodedPicture LoadBackground() {
    return DecodeJpeg(BackgroundStream());
}

QIcon NotebookIcon(TNotebook colour) {
    return LoadIconFile(NotebookPath(colour));
}

QPixmap SubmitGlyph() {
    return QPixmap(QStringLiteral(":/ruvo/submit.bmp"));
}

QIcon ApplicationIcon() {
    return LoadIconFile(QStringLiteral(":/ruvo/ruvo.ico"));
}
