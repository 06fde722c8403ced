#pragma once

#include "db/field.h"

namespace db_detail {

// Text of a value as a field shows it: empty for NULL, a date in the short date format.
QString VariantToText(const Variant &value);

// Readings of a text that the column conversions accept.
bool TextToInteger(const QString &text, qint64 &out); // a number in the locale, rounded to whole
bool TextToDate(const QString &text, TDateTime &out); // short date, locale date, ISO, day number

// A value converted for storing into a column of this type; throws EConvertError
// "Invalid value for field '<fieldName>'" when it does not convert.
Variant ConvertForColumn(const Variant &value, TFieldType type, int size, const QString &fieldName);

} // namespace db_detail
