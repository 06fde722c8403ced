#pragma once

#include <QByteArray>
#include <QString>

// The rows the import benchmarks bring into a generated register.
inline constexpr int kImportRows = 100000;

// A file of the benchmarks' data folder (made when missing).
QString DataFile(const QString &name);

struct ImportRow {
    QByteArray taxNo, name, person, phone, date, officer;
    qint64 day;
};

// New enterprises (tax numbers the generated register does not hold), with every column.
ImportRow RowToImport(int i);

// The CSV file of the kImportRows new enterprises, made once and reused.
QString ImportFile();
