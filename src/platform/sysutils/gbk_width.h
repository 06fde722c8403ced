#pragma once

#include <QString>
#include <QStringView>

// Text widths as the register's columns count them: bytes in the GBK code page, an ASCII
// character 1 and any other 2. Column widths and entry limits both use these.

// The bytes the whole text takes.
int GbkWidth(QStringView text);

// The text cut to `bytes` bytes, never inside a character. 0 means no limit.
QString CutToGbkWidth(const QString &text, int bytes);
