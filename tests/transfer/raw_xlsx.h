#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// An .xlsx written member by member through libzip, for what no spreadsheet library writes: a
// sheet whose XML is made by `sheetXml` a piece at a time (a 200 MB cell packs into a few
// hundred kilobytes and is never held whole), with the package parts around it.
// `sharedStrings` is the shared-strings part, empty for none. False when it cannot be written.
struct RawXlsxPiece {
    QByteArray text;
    qint64 repeat = 1;
};
bool WriteRawXlsx(const QString &path, std::vector<RawXlsxPiece> sheetXml, std::vector<RawXlsxPiece> sharedStrings = {});
