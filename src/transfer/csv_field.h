#pragma once

#include <QByteArray>
#include <QString>

// One field of a CSV line in UTF-8 (RFC 4180), quoted when it needs to be; a text a
// spreadsheet would run as a formula is kept a text.
void AppendCsvField(QByteArray &out, const QString &text);
