#pragma once

#include <QString>

// A register of `rows` realistic rows (18-character tax numbers, Chinese names, purchase
// dates spread over 120 days, one row in 200 without a date), made once and reused.
// Returns its path.
QString GeneratedRegister(int rows);

// The tax number of generated row `index` (0-based, in insertion order).
QString GeneratedTaxNo(int index);
