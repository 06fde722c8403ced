#pragma once

#include <QDate>
#include <QString>

// The platform's date value: days since 1899-12-30 (day 0), the time of day as the
// fraction. The same day numbers a spreadsheet uses; the register stores whole ones.
struct TDateTime {
    double Value = 0;

    TDateTime() = default;
    explicit TDateTime(double days) : Value(days) {}

    static TDateTime FromDate(const QDate &date);
    QDate ToDate() const;  // the calendar day the value falls on
    friend double operator-(TDateTime a, TDateTime b) { return a.Value - b.Value; }
    friend bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
};

// Today's local calendar date, no time part: by the register's clock where the desk's is off
// (FollowRegisterClock), so that what is written into the register carries the office's date.
TDateTime Date();
// How far the register's clock is ahead of the desk's; 0 to follow the desk's own again.
void FollowRegisterClock(qint64 aheadMsecs);

// The system's short date format as a QDate pattern: the locale's numeric short format,
// a two-digit year widened to four; "yyyy/M/d" where the locale spells the month in words.
QString ShortDateFormat();

QString DateToStr(TDateTime date);
// Reads the short date format's field order and separator; one- or two-digit day and
// month, two- or four-digit year (two digits: within 50 years of today).
// Throws EConvertError "'%s' is not a valid date".
TDateTime StrToDate(const QString &text);
// As StrToDate, also accepting a time of day after the date.
// Throws EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(const QString &text);
// Non-throwing forms, for conversions that try several readings.
bool TryStrToDate(const QString &text, TDateTime &out);
bool TryStrToDateTime(const QString &text, TDateTime &out);
