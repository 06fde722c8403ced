/*
 * Reads a purchase-date cell into the register's day number. ReadImportDate trims the text, checks
 * and drops a time of day after the first space, and then picks one of three readings: eight
 * digits as yyyyMMdd, four digits followed by a separator as a separated date, or anything else as
 * a spreadsheet day number. The first two go through Day, which checks the calendar and converts
 * with TDateTime. A day number is taken as it stands if it lies within 1..kLastDay. Blank text
 * gives DateReading::Empty, and text none of these readings accepts gives Invalid.
 */
#include "transfer/import_dates.h"

#include "sysutils/datetime.h"

#include <QDate>

namespace {

constexpr qint64 kLastDay = 2958465; // 9999-12-31

// Digits from `pos`, at least `min` and at most `max` of them.
std::optional<int> Number(QStringView text, qsizetype &pos, int min, int max) {
    int value = 0, count = 0;
    // Only ASCII digits count. isDigit alone would also pass full-width or other scripts' digits,
    // whose unicode() minus '0' is not their value. With max at most 4, value cannot overflow.
    while (pos < text.size() && count < max && text[pos].isDigit() && text[pos].unicode() < 0x80) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++count;
    }
    // pos stays past the digits read even on failure; every caller gives up on nullopt, so that
    // does no harm.
    if (count < min) return std::nullopt;
    return value;
}

bool AllDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9') return false;
    return true;
}

ImportDate Day(int year, int month, int day) {
    if (year < 1900) return {DateReading::Invalid};
    const QDate date(year, month, day);
    if (!date.isValid()) return {DateReading::Invalid};
    // The day number is the TDateTime value of the date, cut to a whole number.
    return {DateReading::Date, qint64(TDateTime::FromDate(date).Value)};
}

// "H:mm" or "H:mm:ss", which spreadsheets add to a date cell's text.
bool IsTimeOfDay(QStringView text) {
    qsizetype pos = 0;
    if (!Number(text, pos, 1, 2)) return false;
    // At most two ":mm" parts follow the hour. For example, "9:05" and "9:05:30" pass, "9:5" fails
    // because minutes need two digits, and "9:05:30:00" stops after two parts with pos short of
    // the end.
    for (int part = 0; part < 2 && pos < text.size(); ++part) {
        if (text[pos] != QLatin1Char(':')) return false;
        ++pos;
        if (!Number(text, pos, 2, 2)) return false;
    }
    return pos == text.size();
}

ImportDate DayNumber(QStringView text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? text : text.left(dot);
    // A fraction after one dot is allowed and dropped, so "45000.5" gives day 45000. At most seven
    // whole digits keeps toLongLong far from overflow, since kLastDay itself has seven.
    if (!AllDigits(whole) || whole.size() > 7) return {DateReading::Invalid};
    if (dot >= 0 && !AllDigits(text.mid(dot + 1))) return {DateReading::Invalid};
    const qint64 day = whole.toLongLong();
    if (day < 1 || day > kLastDay) return {DateReading::Invalid};
    return {DateReading::Date, day};
}

ImportDate SeparatedDate(QStringView text) {
    qsizetype pos = 0;
    const auto year = Number(text, pos, 4, 4);
    if (!year || pos >= text.size()) return {DateReading::Invalid};
    const QChar separator = text[pos];
    const bool chinese = separator == QChar(0x5E74); // 年
    if (!chinese && separator != QLatin1Char('/') && separator != QLatin1Char('-') &&
        separator != QLatin1Char('.'))
        return {DateReading::Invalid};
    ++pos;
    const auto month = Number(text, pos, 1, 2);
    const QChar second = chinese ? QChar(0x6708) : separator; // 月
    // The second separator must repeat the first, or be 月 after 年, so "2024/3-5" is Invalid.
    if (!month || pos >= text.size() || text[pos] != second) return {DateReading::Invalid};
    ++pos;
    const auto day = Number(text, pos, 1, 2);
    if (!day) return {DateReading::Invalid};
    if (chinese) {
        if (pos >= text.size() || text[pos] != QChar(0x65E5)) return {DateReading::Invalid}; // 日
        ++pos;
    }
    // Anything left after the day, such as "2024/3/5x", makes the text Invalid.
    if (pos != text.size()) return {DateReading::Invalid};
    return Day(*year, *month, *day);
}

} // namespace

ImportDate ReadImportDate(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return {};
    // Only a space after the first character splits off a time. "2024/3/5 14:30" is read as
    // "2024/3/5", while "2024/3/5 note" is Invalid.
    if (const qsizetype space = text.indexOf(QLatin1Char(' ')); space > 0) {
        if (!IsTimeOfDay(text.mid(space + 1).trimmed())) return {DateReading::Invalid};
        text = text.left(space);
    }
    // "20240305" gives Day(2024, 3, 5). No eight-digit text could pass as a day number anyway,
    // since all exceed kLastDay.
    if (text.size() == 8 && AllDigits(text))
        return Day(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    // One dot with four digits before it is a day number with a fraction: "4500.5" goes to
    // DayNumber and gives 4500. "2024.3.5" has two dots and is read as a separated date.
    if (text.size() >= 4 && AllDigits(text.left(4)) && text.size() > 4 && !text[4].isDigit() &&
        text.count(QLatin1Char('.')) != 1)
        return SeparatedDate(text);
    return DayNumber(text);
}
