/*
 * Translates between the program's Variant values and the server's text format: ServerText renders
 * parameters going out, while ServerColumn and ServerValue interpret result columns coming back,
 * both switching on the same built-in type oids.
 */
#include "db/server/server_values.h"

#include <QDate>
#include <cmath>

namespace db_detail {

namespace {
// Type oids of the server's built-in types.
constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
                   kBpchar = 1042, kVarchar = 1043, kDate = 1082, kNumeric = 1700;
constexpr int kVarHeader = 4; // a character type's modifier is its width plus this
} // namespace

std::optional<QByteArray> ServerText(const Variant &value) {
    if (const auto *text = std::get_if<QString>(&value)) return text->toUtf8();
    if (const auto *whole = std::get_if<qint64>(&value)) return QByteArray::number(*whole);
    // Seventeen significant digits are enough for the text to parse back to the same double.
    if (const auto *number = std::get_if<double>(&value)) return QByteArray::number(*number, 'g', 17);
    // Flooring drops the time of day, so 45000.75 sends the calendar day of 45000; any other
    // Variant alternative falls through to nullopt.
    if (const auto *date = std::get_if<TDateTime>(&value))
        return TDateTime(std::floor(date->Value)).ToDate().toString(Qt::ISODate).toLatin1();
    return std::nullopt;
}

ColumnInfo ServerColumn(const QString &name, unsigned type, int modifier) {
    ColumnInfo info;
    info.name = name;
    switch (type) {
    case kVarchar:
    case kBpchar:
        // A varchar(40) column has modifier 44, giving size 40; a modifier below kVarHeader, as
        // for a column with no declared width, gives 0.
        info.size = modifier >= kVarHeader ? modifier - kVarHeader : 0;
        break;
    case kDate:
        info.type = TFieldType::ftDate;
        break;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        info.type = TFieldType::ftInteger;
        break;
    default:
        break;
    }
    return info;
}

Variant ServerValue(const char *text, int length, unsigned type, TFieldType wanted) {
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        // Qt's toLongLong yields 0 for text it cannot parse.
        const qint64 n = QByteArray::fromRawData(text, length).toLongLong();
        if (wanted == TFieldType::ftDate) return TDateTime(double(n));
        return n;
    }
    case kBool:
        // The server writes booleans as t or f, so true reads as 1 and anything else as 0.
        return qint64(length > 0 && text[0] == 't');
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        const double n = QByteArray::fromRawData(text, length).toDouble();
        if (wanted == TFieldType::ftDate) return TDateTime(n);
        return n;
    }
    case kDate: {
        const QDate date = QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
        if (!date.isValid()) break; // infinity and the like: shown as the server writes them
        const TDateTime day = TDateTime::FromDate(date);
        if (wanted == TFieldType::ftDate) return day;
        // Without ftDate wanted, the day goes back as an integer day number rather than a
        // TDateTime.
        return qint64(day.Value);
    }
    default:
        break;
    }
    return QString::fromUtf8(text, length);
}

} // namespace db_detail
