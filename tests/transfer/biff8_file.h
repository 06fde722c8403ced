#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// A small .xls workbook made here, as no program that writes one is at hand: sheets of cells in
// BIFF8 records as spreadsheet programs save them (texts in the shared strings, continued past
// a record's end, and as plain labels; whole numbers packed, alone and in runs; formulas with
// their saved results; number formats of their own), in a compound file of 512-byte sectors
// (4096-byte ones for a large workbook) with the workbook stream in the big sectors.
class Biff8File {
  public:
    // Cells after this go to a new sheet of that name; before the first call, to "Sheet1".
    void Sheet(const QString &name);
    void Text(int row, int column, const QString &text);  // a shared string
    void Label(int row, int column, const QString &text); // a text in the cell's own record
    void Number(int row, int column, double value);       // an 8-byte number
    // A packed number (a whole number under 2^29, or one with two decimals, as Rk packs them).
    void Packed(int row, int column, double value);
    // Packed numbers in adjacent cells from `column` on, in one record.
    void PackedRun(int row, int column, const std::vector<double> &values);
    void Date(int row, int column, double day); // a day number shown in the built-in date format
    // A number shown in a format of its own ("000000000000000"), packed when it can be.
    void Formatted(int row, int column, double value, const QString &format);
    // A formula's saved result: a number (in `format` when given), a text, a boolean, an error.
    void FormulaNumber(int row, int column, double value, const QString &format = {});
    void FormulaText(int row, int column, const QString &text);
    void FormulaBoolean(int row, int column, bool value);
    void FormulaError(int row, int column, quint8 code);
    // Day numbers count from 1904-01-01.
    void Use1904() { date1904_ = true; }
    QByteArray Bytes() const;

  private:
    enum class Kind { Shared, Label, Number, Packed, Run, FormulaNumber, FormulaText, FormulaBoolean, FormulaError };
    struct Cell {
        int sheet, row, column;
        Kind kind;
        int xf;
        double value = 0;
        QString text;
        int string = -1;
        std::vector<double> run;
    };
    void Add(Cell cell);
    int FormatXf(const QString &format);
    QByteArray SheetStream(int sheet) const;

    std::vector<QString> sheets_;
    std::vector<QString> strings_;
    QHash<QString, int> stringIndex_;
    std::vector<QString> formats_; // each with its XF after the date one
    std::vector<Cell> cells_;
    bool date1904_ = false;
};
