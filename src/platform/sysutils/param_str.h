#pragma once

#include <QString>

// The command-line argument at `index` (0 is the program itself); the empty text when
// there is none.
QString ParamStr(int index);
