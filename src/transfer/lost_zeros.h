#pragma once

#include <QString>
#include <QStringList>

// A spreadsheet that takes a column of digits for quantities drops their leading zeros: a
// telephone 053188889999 comes back as 53188889999, a tax number 012345678901234 as
// 12345678901234. These tell such a text from the one the register holds.

inline constexpr int kLongestTaxNumber = 20;

// Whether `incoming` is `stored` with only leading zeros taken off (digits only).
bool LostLeadingZeros(const QString &incoming, const QString &stored);
// The texts `digits` could have been before it lost leading zeros, shortest first, up to
// `longest` characters; none when it is not all digits.
QStringList WithLeadingZeros(const QString &digits, int longest);
