#pragma once

#include <QString>

// A spreadsheet program takes a cell of a CSV file starting with "=", "+", "-", "@", a tab or a
// carriage return for a formula, and runs it when the file is opened. The export writes such a
// text with a quote in front (also after quotes of its own, so that those survive), and the
// import of a CSV takes that one quote off again: a round trip gives back what was exported. A
// workbook holds texts as texts and is written and read without it.
QString GuardedCell(const QString &text);
QString UnguardedCell(QString text);
