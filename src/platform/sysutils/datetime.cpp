/*
 * Converts between QDate and TDateTime's day count, and reads and writes dates in the system's
 * short date format. ShortDateFormat turns the locale's short format into a numeric pattern with a
 * four-digit year and caches it per thread. DateToStr formats with that pattern, and LayoutOf
 * reduces it to a field order and separator that ParseDatePart uses to split text.
 * TryStrToDateTime first tries the text as a date alone, then tries each blank as the split
 * between a date part and a ParseTimePart time. Date() reads today, moved by the offset
 * FollowRegisterClock keeps in file state.
 */
#include "sysutils/datetime.h"

#include "sysutils/exceptions.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace {

// Julian day of 1899-12-30; a literal so that static initialisers elsewhere may use the scale.
constexpr qint64 kDayZero = 2415019;

// How the short date format lays out a date: field order and separator.
struct DateLayout {
    char order[3]; // 'd', 'M', 'y' in the order they appear
    QChar separator;
};

DateLayout LayoutOf(const QString &format) {
    DateLayout layout{{0, 0, 0}, QLatin1Char('/')};
    int found = 0;
    bool separatorSeen = false;
    for (QChar c : format) {
        const char ch = c.toLatin1();
        if (ch == 'd' || ch == 'M' || ch == 'y') {
            // A repeated letter extends the current field instead of starting a new one, so
            // "dd.MM.yyyy" gives d, M, y.
            if (found < 3 && (found == 0 || layout.order[found - 1] != ch)) layout.order[found++] = ch;
        } else if (!separatorSeen && found > 0) {
            // The separator is the first other character after a field has begun, so "dd.MM.yyyy"
            // gives '.' and leading text is ignored.
            layout.separator = c;
            separatorSeen = true;
        }
    }
    // With fewer than three fields found, the year/month/day order with '/' is used instead.
    if (found < 3) return {{'y', 'M', 'd'}, QLatin1Char('/')};
    return layout;
}

// A two-digit year falls within 50 years of today.
int WidenYear(int twoDigits) {
    const int thisYear = QDate::currentDate().year();
    // The two digits go into this century, then move a century when that lands more than 50 years
    // away: with this year at 25 in its century, 80 lands 55 ahead and drops a century, while 70
    // lands 45 ahead and stays.
    int year = thisYear / 100 * 100 + twoDigits;
    if (year < thisYear - 50)
        year += 100;
    else if (year > thisYear + 50)
        year -= 100;
    return year;
}

bool ParseNumber(const QString &part, int minDigits, int maxDigits, int &out) {
    // Only ASCII digits within the length bounds pass, so signs and blanks are refused; at most
    // four digits keep toInt in range.
    if (part.size() < minDigits || part.size() > maxDigits) return false;
    for (QChar c : part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    out = part.toInt();
    return true;
}

// The date part of `text` in the short date format, without surrounding blanks.
bool ParseDatePart(const QString &text, QDate &out) {
    const DateLayout layout = LayoutOf(ShortDateFormat());
    // Each part is trimmed below, so blanks beside the separator are allowed; any count of parts
    // other than three fails.
    const QStringList parts = text.split(layout.separator);
    if (parts.size() != 3) return false;
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString part = parts[i].trimmed();
        switch (layout.order[i]) {
        case 'd':
            if (!ParseNumber(part, 1, 2, day)) return false;
            break;
        case 'M':
            if (!ParseNumber(part, 1, 2, month)) return false;
            break;
        default:
            // A four-digit year is taken as written; otherwise it must be exactly two digits,
            // which are widened, and one or three digits fail.
            if (ParseNumber(part, 4, 4, year)) break;
            if (!ParseNumber(part, 2, 2, year)) return false;
            year = WidenYear(year);
        }
    }
    // QDate rejects a day past the month's end, such as 31 in a 30-day month, so such text fails.
    out = QDate(year, month, day);
    return out.isValid();
}

bool ParseTimePart(const QString &text, QTime &out) {
    // Hour and minute of one or two digits, optional seconds with up to three fraction digits,
    // then an optional AM or PM in either case.
    static const QRegularExpression time(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?\\s*([AaPp][Mm])?$"));
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch()) return false;
    int hour = m.captured(1).toInt();
    const QString meridiem = m.captured(5).toUpper();
    if (!meridiem.isEmpty()) {
        if (hour < 1 || hour > 12) return false;
        // With AM or PM the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, 1 PM becomes
        // 13.
        hour = hour % 12 + (meridiem == QLatin1String("PM") ? 12 : 0);
    }
    // The fraction is padded on the right, so ".5" means 500 ms; absent seconds or fraction
    // capture empty text and read as 0.
    out = QTime(hour, m.captured(2).toInt(), m.captured(3).toInt(),
                m.captured(4).leftJustified(3, '0').toInt());
    // Minutes or seconds of 60 and hours past 23 make an invalid QTime, so the text fails.
    return out.isValid();
}

} // namespace

TDateTime TDateTime::FromDate(const QDate &date) {
    // Day zero's Julian number is subtracted, so the day after day zero gives 1.0.
    return TDateTime(double(date.toJulianDay() - kDayZero));
}

QDate TDateTime::ToDate() const {
    // trunc drops the time of day, toward zero, before the Julian number is rebuilt.
    return QDate::fromJulianDay(kDayZero + qint64(std::trunc(Value)));
}

namespace {
// The offset that FollowRegisterClock sets and Date reads; zero means the desk's own clock.
qint64 registerClockAheadMsecs = 0;
} // namespace

void FollowRegisterClock(qint64 aheadMsecs) {
    registerClockAheadMsecs = aheadMsecs;
}

TDateTime Date() {
    if (registerClockAheadMsecs == 0) return TDateTime::FromDate(QDate::currentDate());
    // The offset moves the current local time before the day is taken, so near midnight the
    // register's day can differ from the desk's.
    return TDateTime::FromDate(QDateTime::currentDateTime().addMSecs(registerClockAheadMsecs).date());
}

QString ShortDateFormat() {
    // Asked for every date a grid draws: worked out again only when the locale changes.
    thread_local QLocale cachedLocale = QLocale::c();
    // While this is empty, the first call on each thread computes the format whatever the locale.
    thread_local QString cachedFormat;
    const QLocale locale;
    // When the locale equals the cached one, the cached pattern is returned.
    if (!cachedFormat.isEmpty() && locale == cachedLocale) return cachedFormat;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A month in words cannot be read by the digit-only parser, so a fixed numeric pattern
    // replaces the whole format.
    if (format.contains(QLatin1String("MMM"))) {
        format = QStringLiteral("yyyy/M/d");
    } else {
        // Matches "yy" only where no other y touches it: "dd/MM/yy" becomes "dd/MM/yyyy", while
        // "yyyy" is left alone.
        static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
        format.replace(twoDigitYear, QStringLiteral("yyyy"));
    }
    cachedLocale = locale;
    cachedFormat = format;
    return format;
}

QString DateToStr(TDateTime date) {
    return date.ToDate().toString(ShortDateFormat());
}

bool TryStrToDate(const QString &text, TDateTime &out) {
    QDate date;
    if (!ParseDatePart(text.trimmed(), date)) return false;
    out = TDateTime::FromDate(date);
    return true;
}

bool TryStrToDateTime(const QString &text, TDateTime &out) {
    const QString trimmed = text.trimmed();
    // A plain date gets no time part, so its value is whole.
    if (TryStrToDate(trimmed, out)) return true;
    // The date may itself hold blanks ("d. M. yyyy"): try each blank as the split.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (!trimmed[i].isSpace()) continue;
        QDate date;
        QTime time;
        // The date part may end in blanks, which ParseDatePart's per-part trimming absorbs; the
        // first split where both halves parse wins.
        if (ParseDatePart(trimmed.left(i), date) && ParseTimePart(trimmed.mid(i).trimmed(), time)) {
            // The time becomes a fraction of a day: 12:00 adds 0.5.
            out = TDateTime(TDateTime::FromDate(date).Value + time.msecsSinceStartOfDay() / 86400000.0);
            return true;
        }
    }
    return false;
}

TDateTime StrToDate(const QString &text) {
    TDateTime value;
    // The message quotes the text as given, before trimming.
    if (!TryStrToDate(text, value)) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return value;
}

TDateTime StrToDateTime(const QString &text) {
    TDateTime value;
    if (!TryStrToDateTime(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}
