/*
 * Converts field values between text, numbers and dates for display and for storing. The text
 * readers try the locale's reading first and a plain one after, and ConvertForColumn picks a
 * conversion by the column type, using them for text input and throwing EConvertError through
 * InvalidValue where a value does not fit.
 */
#include "db/value_conversion.h"

#include "sysutils/exceptions.h"
#include "sysutils/gbk_width.h"

#include <QLocale>
#include <cmath>

namespace db_detail {

namespace {

[[noreturn]] void InvalidValue(const QString &fieldName) {
    throw EConvertError(QStringLiteral("Invalid value for field '%1'").arg(fieldName));
}

bool WholeInRange(double value) {
    // False for NaN, infinities and any magnitude of 9e15 or more; every whole-number check below
    // goes through it.
    return std::isfinite(value) && std::abs(value) < 9.0e15;
}

// A whole day of the date scale; a date column keeps no time of day.
Variant DayNumber(double value, const QString &fieldName) {
    if (!WholeInRange(value)) InvalidValue(fieldName);
    // Truncated toward zero: 45000.75 becomes 45000 and -1.5 becomes -1.
    return TDateTime(std::trunc(value));
}

bool TextToNumber(const QString &text, double &out) {
    bool ok = false;
    out = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(out);
}

} // namespace

QString VariantToText(const Variant &value) {
    if (const auto *text = std::get_if<QString>(&value)) return *text;
    if (const auto *whole = std::get_if<qint64>(&value)) return QString::number(*whole);
    // Fifteen significant digits, so 0.1 is written as "0.1".
    if (const auto *number = std::get_if<double>(&value)) return QString::number(*number, 'g', 15);
    if (const auto *date = std::get_if<TDateTime>(&value)) return DateToStr(*date);
    return {};
}

bool TextToInteger(const QString &text, qint64 &out) {
    bool ok = false;
    const QString trimmed = text.trimmed();
    out = QLocale().toLongLong(trimmed, &ok);
    if (ok) return true;
    out = trimmed.toLongLong(&ok);
    if (ok) return true;
    double number = 0;
    if (!TextToNumber(trimmed, number) || !WholeInRange(number)) return false;
    // Text the integer readings reject, such as "12.6" or "1e3", is read as a number and rounded
    // by nearbyint under the current rounding mode, by default to nearest: "12.6" gives 13.
    out = qint64(std::nearbyint(number));
    return true;
}

bool TextToDate(const QString &text, TDateTime &out) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    // The short date format first: it widens a two-digit year by today's century.
    if (TryStrToDate(trimmed, out)) return true;
    QDate date = QLocale().toDate(trimmed, QLocale::ShortFormat);
    if (!date.isValid()) date = QLocale().toDate(trimmed, QLocale::LongFormat);
    if (!date.isValid()) date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid()) {
        out = TDateTime::FromDate(date);
        return true;
    }
    double number = 0;
    // Last, a plain number is taken as a day number; its fraction is kept here and dropped later
    // by DayNumber in ConvertForColumn.
    if (!TextToNumber(trimmed, number) || !WholeInRange(number)) return false;
    out = TDateTime(number);
    return true;
}

Variant ConvertForColumn(const Variant &value, TFieldType type, int size, const QString &fieldName) {
    if (VarIsNull(value)) return {};
    switch (type) {
    case TFieldType::ftString: {
        // A value of any kind is first turned into its display text, then shortened by
        // CutToGbkWidth to the column size.
        const QString text = CutToGbkWidth(VariantToText(value), size);
        if (text.isEmpty()) return {}; // an empty text is an empty column
        return text;
    }
    case TFieldType::ftInteger:
        if (const auto *text = std::get_if<QString>(&value)) {
            qint64 number = 0;
            if (!TextToInteger(*text, number)) InvalidValue(fieldName);
            return number;
        }
        if (const auto *whole = std::get_if<qint64>(&value)) return *whole;
        if (const auto *number = std::get_if<double>(&value)) {
            // A date difference: whole days, truncated toward zero.
            if (!WholeInRange(*number)) InvalidValue(fieldName);
            return qint64(std::trunc(*number));
        }
        // A date gives its whole day count, truncated like a number.
        if (!WholeInRange(std::get<TDateTime>(value).Value)) InvalidValue(fieldName);
        return qint64(std::trunc(std::get<TDateTime>(value).Value));
    case TFieldType::ftDate:
        if (const auto *text = std::get_if<QString>(&value)) {
            TDateTime date;
            if (!TextToDate(*text, date)) InvalidValue(fieldName);
            return DayNumber(date.Value, fieldName);
        }
        if (const auto *whole = std::get_if<qint64>(&value)) return DayNumber(double(*whole), fieldName);
        if (const auto *number = std::get_if<double>(&value)) return DayNumber(*number, fieldName);
        return DayNumber(std::get<TDateTime>(value).Value, fieldName);
    }
    // Any other column type stores NULL.
    return {};
}

} // namespace db_detail
