#pragma once

#include <QString>

// An officer's name as the menu shows it and the register's statements compare it: without
// the spaces at either end (as SQL's trim() drops them, and nothing else).
inline QString OfficerShownName(const QString &name) {
    qsizetype first = 0, last = name.size();
    while (first < last && name[first] == QLatin1Char(' '))
        ++first;
    while (last > first && name[last - 1] == QLatin1Char(' '))
        --last;
    return name.mid(first, last - first);
}
