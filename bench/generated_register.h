#pragma once

#include <QByteArray>
#include <QString>

// A register of `rows` realistic rows (18-character tax numbers, Chinese names, purchase
// dates spread over 120 days, one row in 200 without a date), made once and reused.
// Returns its path.
QString GeneratedRegister(int rows);

// The tax number of generated row `index` (0-based, in insertion order).
QString GeneratedTaxNo(int index);

// Generated row `index` as UTF-8 text; no date (nor day count) in one row of 200.
struct GeneratedRow {
    QByteArray taxNo, name, person, phone, officer;
    bool dated = false;
    qint64 day = 0;      // the purchase's day number
    qint64 dayCount = 0; // days since then, as of `today`
};
GeneratedRow GenerateRow(int index, qint64 today);
