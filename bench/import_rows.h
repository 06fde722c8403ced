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

// The CSV file of kImportRows enterprises of a generated register of `registerRows` rows
// (every tenth, spread over the whole register), each with a new telephone and officer: an
// office's corrected register brought back, every row an update. Made once and reused.
QString KnownRowsFile(int registerRows);

// What an import benchmark brings in, and what the summary must say it did.
struct ImportWork {
    QString (*file)(int registerRows);
    qint64 added = 0, updated = 0;
};
inline constexpr ImportWork kNewRows{[](int) { return ImportFile(); }, kImportRows, 0};
inline constexpr ImportWork kKnownRows{KnownRowsFile, 0, kImportRows};
