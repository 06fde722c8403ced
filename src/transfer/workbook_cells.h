#pragma once

#include <QString>
#include <string>

struct WorkbookCell;

// A workbook's cells as the import reads texts: a text as it is; a date cell as the date; a
// number as its digits when it is whole and short enough to have kept them all, and otherwise
// as a spreadsheet writes it ("9.13701E+17"), which a tax number is refused for.
std::string NumberCellText(double value);
// A date cell: its day number on the spreadsheet's (and the register's) day scale.
std::string DateCellText(double day);

// What a cell style says of the numbers it shows.
struct NumberStyle {
    bool date = false;
    QString code; // the number format's code, where it is one that can pad with zeros
};

// A number cell shown in `style`; the day number of a date on the 1904 scale when date1904.
void SetNumberCell(WorkbookCell &cell, double value, const NumberStyle &style, bool date1904);
// A text cell, and a formula's error or boolean result as the sheet writes them.
void SetTextCell(WorkbookCell &cell, std::string text);
void SetBooleanCell(WorkbookCell &cell, bool value);
void SetErrorCell(WorkbookCell &cell, std::string text);

// The workbook cannot be read; nothing was imported. The message says why.
struct WorkbookError {
    QString message;
};
