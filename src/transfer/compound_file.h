#pragma once

#include <QByteArray>
#include <QString>

// One stream of a compound file (the container an .xls is kept in), read whole: its sectors
// are followed through the allocation table with every index checked against the file, a
// chain that loops or leaves the file refused. Throws WorkbookError. A stream larger than
// kMaxStream is no register's and refused.
struct CompoundStream {
    static constexpr qint64 kMaxStream = qint64(128) << 20;
    bool found = false;
    QByteArray bytes;
};
// The stream named `name` (letter case ignored) in the root storage.
CompoundStream ReadCompoundStream(const QString &path, const QString &name);
