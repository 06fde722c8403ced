#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The outcome of decoding a JFIF stream: the picture, or why there is none.
struct TDecodedPicture {
    QImage Image;  // null when the stream could not be decoded
    QString Error; // libjpeg's own message; empty on success

    bool Ok() const { return Error.isEmpty(); }
};

// Decodes a JFIF stream with libjpeg into an RGB image (Format_RGBX8888).
// A damaged, truncated or empty stream yields an error text, never a crash; libjpeg's
// warnings (corrupt data, premature end) count as errors, since a picture that decodes
// only in part is not the picture.
TDecodedPicture DecodeJpeg(const QByteArray &stream);
