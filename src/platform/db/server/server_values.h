#pragma once

#include "db/engine.h"

#include <QByteArray>
#include <optional>

namespace db_detail {

// A value as the server reads a parameter in text form; nothing for NULL. A date goes as
// its calendar day, YYYY-MM-DD.
std::optional<QByteArray> ServerText(const Variant &value);

// A result column as the data layer types it, from the server's type and modifier.
ColumnInfo ServerColumn(const QString &name, unsigned type, int modifier);

// A value the server gave in text form. A date column reads as the program's day number
// (a date when `wanted` is one), as the file engine stores it.
Variant ServerValue(const char *text, int length, unsigned type, TFieldType wanted);

} // namespace db_detail
