/*
 * Checks the day-number scale behind TDateTime, the locale-driven short date format, and parsing
 * through StrToDate, TryStrToDate and StrToDateTime. LocaleScope sets QLocale's default for one
 * scope, so each case reads its format from the locale it names. Text that is refused must throw
 * EConvertError with a message that quotes the input.
 */
#include "sysutils/datetime.h"
#include "sysutils/exceptions.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Pins the locale the short date format comes from.
class LocaleScope {
  public:
    // The destructor resets to C rather than to the previous default, so every test here takes C
    // as the baseline.
    explicit LocaleScope(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

// With 1899-12-30 as day 0, 1900-03-01 is 61 and 2024-01-01 is 45292. ToDate ignores the fraction,
// so 45292.75 is still 2024-01-01.
TEST(DateScale, DayZeroIsThe30thOfDecember1899) {
    EXPECT_EQ(TDateTime::FromDate(QDate(1899, 12, 30)).Value, 0);
    EXPECT_EQ(TDateTime::FromDate(QDate(1900, 3, 1)).Value, 61); // the spreadsheet numbers
    EXPECT_EQ(TDateTime::FromDate(QDate(2024, 1, 1)).Value, 45292);
    EXPECT_EQ(TDateTime(45292.75).ToDate(), QDate(2024, 1, 1));
    EXPECT_EQ(Date().ToDate(), QDate::currentDate());
}

// The format keeps each locale's field order, separator and padding: en_US gives M/d/yyyy and
// de_DE gives dd.MM.yyyy. DateToStr must render 2024-03-07 in that same format.
TEST(ShortDateFormat, FollowsTheLocaleWithAFourDigitYear) {
    struct Case {
        const char *locale;
        const char *format;
        const char *sample; // 2024-03-07
    } cases[] = {
        {"C", "yyyy/M/d", "2024/3/7"}, // the month in words there: the numeric fallback
        {"zh_CN", "yyyy/M/d", "2024/3/7"},
        {"en_US", "M/d/yyyy", "3/7/2024"},
        {"de_DE", "dd.MM.yyyy", "07.03.2024"},
    };
    for (const Case &c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(ShortDateFormat(), QString::fromLatin1(c.format)) << c.locale;
        EXPECT_EQ(DateToStr(TDateTime::FromDate(QDate(2024, 3, 7))), QString::fromLatin1(c.sample))
            << c.locale;
    }
}

// Parsing follows the short format strictly. The separator must match, there must be exactly three
// fields, the date must exist, the month may have at most two digits and the year two or four.
// Outer blanks and zero padding are allowed.
TEST(StrToDate, ReadsTheShortFormatsFieldsAndSeparator) {
    // Expected two-digit years fall in the current century here; for example, "24/3/7" is the
    // century plus 24.
    const int century = QDate::currentDate().year() / 100 * 100;
    struct Case {
        const char *locale;
        const char *text;
        QDate expected; // invalid: refused
    } cases[] = {
        {"zh_CN", "2024/3/7", QDate(2024, 3, 7)},
        {"zh_CN", "2024/03/07", QDate(2024, 3, 7)},
        {"zh_CN", " 2024/3/7 ", QDate(2024, 3, 7)},
        {"zh_CN", "24/3/7", QDate(century + 24, 3, 7)},
        {"zh_CN", "2024-3-7", {}}, // another separator
        {"zh_CN", "2024/2/30", {}},
        {"zh_CN", "2024/3", {}},
        {"zh_CN", "2024/3/7/1", {}},
        {"zh_CN", "2024/003/7", {}},
        {"zh_CN", "202/3/7", {}},
        {"zh_CN", "", {}},
        {"zh_CN", "abc", {}},
        {"en_US", "3/7/2024", QDate(2024, 3, 7)},
        {"en_US", "2024/3/7", {}},
        {"de_DE", "7.3.2024", QDate(2024, 3, 7)},
        {"de_DE", "07.03.24", QDate(century + 24, 3, 7)},
    };
    for (const Case &c : cases) {
        LocaleScope locale(c.locale);
        const QString text = QString::fromLatin1(c.text);
        TDateTime value;
        // TryStrToDate's result must agree with whether a date is expected, and a parsed date must
        // have no fraction. For refused text, StrToDate must throw and quote the text.
        EXPECT_EQ(TryStrToDate(text, value), c.expected.isValid()) << c.locale << " " << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(value.ToDate(), c.expected) << c.text;
            EXPECT_EQ(value.Value, std::trunc(value.Value)) << "a date has no time of day";
        } else {
            try {
                StrToDate(text);
                ADD_FAILURE() << c.text << " was read as a date";
            } catch (const EConvertError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date").arg(text));
            }
        }
    }
}

// For years from 49 before to 49 after this one, the two-digit form must read back as exactly that
// year.
TEST(StrToDate, ATwoDigitYearFallsWithinFiftyYearsOfToday) {
    LocaleScope locale("zh_CN");
    const int thisYear = QDate::currentDate().year();
    for (int offset : {-49, -1, 0, 1, 49}) {
        const int year = thisYear + offset;
        // The year modulo 100 is padded to two digits, so 2005 is written "05/1/2".
        const QString text = QStringLiteral("%1/1/2").arg(year % 100, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(StrToDate(text).ToDate().year(), year) << text.toStdString();
    }
}

// A time adds a fraction of a day: 12:00 adds 0.5 and 6:00 PM adds 0.75. An hour of 25, words or
// empty text throw "not a valid date and time".
TEST(StrToDateTime, AcceptsATimeOfDayAfterTheDate) {
    LocaleScope locale("zh_CN");
    const double day = TDateTime::FromDate(QDate(2024, 3, 7)).Value;
    struct Case {
        const char *text;
        double expected; // < 0: refused
    } cases[] = {
        {"2024/3/7", day},
        {"2024/3/7 12:00", day + 0.5},
        {"2024/3/7 6:00:00", day + 0.25},
        {"2024/3/7 6:00 PM", day + 0.75},
        {"2024/3/7 25:00", -1},
        {"2024/3/7 noon", -1},
        {"", -1},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (c.expected >= 0) {
            EXPECT_DOUBLE_EQ(StrToDateTime(text).Value, c.expected) << c.text;
            continue;
        }
        try {
            StrToDateTime(text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
        }
    }
}

// In six locales, today's DateToStr text must read back to the same day number through both
// StrToDate and StrToDateTime.
TEST(StrToDate, ReadsBackWhatDateToStrWrites) {
    for (const char *name : {"C", "zh_CN", "en_US", "de_DE", "fr_FR", "ja_JP"}) {
        LocaleScope locale(name);
        const TDateTime today = Date();
        EXPECT_EQ(StrToDate(DateToStr(today)).Value, today.Value) << name;
        EXPECT_EQ(StrToDateTime(DateToStr(today)).Value, today.Value) << name;
    }
}

} // namespace
