#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The register's columns an imported file can fill, in the order the statements bind them.
enum class ImportColumn { Qysh, Qymc, Frxm, Lxdh, Gmrq, Glry, Count };

// Where each register column stands in a file's records (-1: not in the file).
struct ImportHeader {
    int position[int(ImportColumn::Count)] = {-1, -1, -1, -1, -1, -1};
    QStringList unknown; // titles the register has no column for, as the file writes them
    bool anyKnown = false;

    int At(ImportColumn column) const { return position[int(column)]; }
};

// Reads a header line: the grid's titles, "联系电话" for the telephone, or the column names
// qysh…glry, letter case and surrounding spaces ignored. A day-count column is known and
// left unread, since day counts are recomputed from the dates.
ImportHeader ReadImportHeader(const std::vector<std::string> &titles);

// The grid's title of a column, as messages name it.
QString ColumnTitle(ImportColumn column);
