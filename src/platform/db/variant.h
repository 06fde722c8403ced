#pragma once

#include "sysutils/datetime.h"

#include <QString>
#include <variant>

// A field's or a parameter's value: empty (NULL), text, whole number, number or date.
using Variant = std::variant<std::monostate, QString, qint64, double, TDateTime>;

inline bool VarIsNull(const Variant &v) {
    return std::holds_alternative<std::monostate>(v);
}
