#pragma once

#include <QString>
#include <string>

// A workbook's cells as the import reads texts: a text as it is; a date cell as the date; a
// number as its digits when it is whole and short enough to have kept them all, and otherwise
// as a spreadsheet writes it ("9.13701E+17"), which a tax number is refused for.
std::string NumberCellText(double value);
// A date cell: its day number on the spreadsheet's (and the register's) day scale.
std::string DateCellText(double day);

// The workbook cannot be read; nothing was imported. The message says why.
struct WorkbookError {
    QString message;
};
