#pragma once

#include <QStringView>
#include <optional>

// A purchase date as spreadsheets and officers write it: yyyy/M/d, yyyy-M-d, yyyy.M.d,
// yyyyMMdd, yyyy年M月d日 (a time of day after the date is allowed and dropped), or a
// spreadsheet's day number. The result is the register's day number.
enum class DateReading { Empty, Date, Invalid };
struct ImportDate {
    DateReading reading = DateReading::Empty;
    qint64 day = 0; // for DateReading::Date
};
ImportDate ReadImportDate(QStringView text);
