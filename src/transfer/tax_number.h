#pragma once

#include <QString>
#include <QStringView>

// Tax numbers as officers, input methods and spreadsheets write them. One place for the entry
// row, the grid and the import, so that a number is the same enterprise wherever it is typed.

// Full-width letters, digits and signs (an input method's full-width mode) as their half-width
// forms, character for character, as they are typed.
void ToHalfWidth(QString &text);
// The same, with blanks of either width around the number dropped.
QString NormalTaxNumber(QStringView typed);

// What a spreadsheet leaves of a long number it took for a quantity: an exponent form such as
// "9.13701E+17", or digits with a decimal point. Its digits are lost or changed; no tax
// number is written so.
bool IsSpreadsheetNumber(QStringView taxNo);

// An 18-character unified social credit code (GB 32100 characters) whose last character is not
// the check character of the first 17. Other numbers (older 15- or 20-character ones) are never
// said to be wrong.
bool HasWrongCheckCharacter(QStringView taxNo);
