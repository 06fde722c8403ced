#pragma once

#include "transfer/import_header.h"

#include <QString>
#include <optional>

// One line of an imported file as the register would take it: each column's text (empty for
// none) and the purchase date as a day number when it holds one.
struct ImportRow {
    qint64 line = 0;
    QString text[int(ImportColumn::Count)];
    std::optional<qint64> day;

    QString &operator[](ImportColumn column) { return text[int(column)]; }
    const QString &operator[](ImportColumn column) const { return text[int(column)]; }
};
