#pragma once

#include "engines.h"
#include "other_program.h"
#include "temp_register.h"

#include "history/change_context.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A register of its own on each engine, with a database tool beside it as a colleague, and a
// count of every row written to `dat` kept by a trigger of its own.
class UndoRegister : public OnEachEngine {
  protected:
    UndoRegister();

    // A save as the program makes one: the statement under a change context.
    qint64 Save(ChangeVia via, const QString &sql, const std::vector<Variant> &values);
    // A row written by the colleague, bought `daysAgo` days before today, its day count with it.
    void ColleagueAdds(const QString &taxNo, const QString &name, int daysAgo);
    // A date `daysAgo` days before today, as Row() writes it.
    static QString DaysAgoText(int daysAgo);
    // The row's columns as text, qysh|qymc|frxm|lxdh|gmrq|gmts|glry (a date as yyyy-MM-dd);
    // empty when there is no such row.
    QString Row(const QString &taxNo);
    // An import of the CSV text by the program's own connection, as the tray's does it.
    void Import(const QByteArray &csv);
    qint64 Writes();
    qint64 HistoryEntries();
    // Who a database tool's change is kept as.
    QString ToolName();

    QTemporaryDir files;
    TempRegister reg{GetParam()};
    OtherProgram colleague{GetParam(), GetParam() == TEngine::File ? reg.Path() : reg.Connection()};
};

// Readable failures of text comparisons.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
