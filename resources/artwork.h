#pragma once

#include "jpeg/jpeg_decoder.h"

#include <QByteArray>
#include <QIcon>
#include <QPixmap>

// RUVO_SUPPORT_LINE1 and RUVO_SUPPORT_LINE2 (UTF-8 string literals, build settings) are
// the texts of Label1 and Label2.

enum class TNotebook { Grey, Blue, Red };

// The embedded background of Image1: a 680 x 581 JFIF stream.
QByteArray BackgroundStream();

// The background decoded with libjpeg. On a damaged stream the picture is null and its
// Error says why, for the caller to report; the window then works without it.
TDecodedPicture LoadBackground();

// A notebook icon with both of its images, 32 x 32 (in its colour) and 16 x 16 (grey).
QIcon NotebookIcon(TNotebook colour);

// BitBtn1's glyph as stored: 64 x 22, 24 bits. Its bottom-left pixel's colour is the
// one a button draws transparent.
QPixmap SubmitGlyph();

// The program's own icon: the grey notebook's two images.
QIcon ApplicationIcon();
