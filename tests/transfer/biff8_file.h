#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A small .xls workbook made here, as no program that writes one is at hand: one sheet of texts,
// numbers and date cells in BIFF8 records, in a compound file of 512-byte sectors with the
// workbook stream in the big sectors (at least 4096 bytes) and one FAT sector (up to 63 KB).
class Biff8File {
  public:
    void Text(int row, int column, const QString &text);
    void Number(int row, int column, double value);
    void Date(int row, int column, double day); // a day number shown in the built-in date format
    QByteArray Bytes() const;

  private:
    struct Cell {
        int row, column;
        int string; // index into strings_, or -1 for a number
        double value;
        bool date;
    };
    std::vector<QString> strings_;
    std::vector<Cell> cells_;
};
