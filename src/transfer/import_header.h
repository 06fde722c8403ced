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
    std::vector<int> serial; // columns of a serial number (序号), which is no content of a row
    std::vector<bool> titled; // whether a column has a title at all

    int At(ImportColumn column) const { return position[int(column)]; }
    bool IsSerial(int column) const;
    bool IsTitled(int column) const { return column < int(titled.size()) && titled[std::size_t(column)]; }
};

// Reads a header line: the grid's titles and the names offices give the same columns (税号,
// 纳税人识别号, 法定代表人, 电话, 专管员, …), or the column names qysh…glry; letter case, spaces,
// full-width forms, a required mark (*) and a remark in brackets ignored. A day-count column is
// known and left unread, since day counts are recomputed from the dates.
ImportHeader ReadImportHeader(const std::vector<std::string> &titles);

// The grid's title of a column, as messages name it.
QString ColumnTitle(ImportColumn column);
