/*
 * Returns the command-line argument at an index, or an empty string outside the list's range.
 */
#include "sysutils/param_str.h"

#include <QCoreApplication>
#include <QStringList>

QString ParamStr(int index) {
    const QStringList arguments = QCoreApplication::arguments();
    return index >= 0 && index < arguments.size() ? arguments.at(index) : QString();
}
