/*
 * Prints a RegisterRow in googletest failure messages as its seven columns in braces, with texts
 * quoted and absent values shown as NULL, so a mismatched row reads column by column.
 */
#pragma once

#include "ruvo_program.h"

#include <ostream>
#include <string>

// A register row as a failed comparison shows it: {"qysh", "qymc", NULL, ...}.
inline void PrintTo(const RegisterRow &row, std::ostream *out) {
    const auto text = [](const std::optional<QString> &s) {
        // toStdString gives UTF-8, so Chinese names print as they were typed.
        return s ? '"' + s->toStdString() + '"' : std::string("NULL");
    };
    const auto number = [](const std::optional<qint64> &n) {
        return n ? std::to_string(*n) : std::string("NULL");
    };
    *out << '{' << text(row.qysh) << ", " << text(row.qymc) << ", " << text(row.frxm) << ", "
         << text(row.lxdh) << ", " << number(row.gmrq) << ", " << number(row.gmts) << ", " << text(row.glry)
         << '}';
}
