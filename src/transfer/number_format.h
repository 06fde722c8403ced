#pragma once

#include <QString>
#include <optional>
#include <string>

// Whether a number format shows a date: the built-in date formats, or a format of one's own
// with a year or a day in it outside quoted texts and brackets.
bool IsDateFormat(int id, const QString &code);

// The text a whole number shows in a format of digit placeholders and literal texts
// ("000000000000000", "\"0531-\"00000000", "000-0000"): its digits padded to the format's
// zeros. Nothing for any other format or number (a fraction, 15 digits or more, decimals,
// thousands, percent, exponent, conditions), whose text stays as the general format writes it.
std::optional<std::string> ZeroPaddedText(double value, const QString &code);

// The built-in number formats' codes where they matter here (1 is "0", 49 is "@").
QString BuiltInFormatCode(int id);
