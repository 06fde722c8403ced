#pragma once

#include "db/variant.h"

class TDataSet;

enum class TFieldType { ftString, ftInteger, ftDate };

// One column of an open data set, reading and writing the data set's active record
// (the current row, or while a grid draws, the row being drawn).
class TField {
  public:
    TField(TDataSet *dataSet, int index, QString name, TFieldType type, int size);

    const QString &FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; } // VARCHAR(n): n bytes as the GBK code page counts them
    int Index() const { return index_; }
    bool ReadOnly = false;

    bool IsNull() const;
    Variant Value() const;
    // Text of the value: the empty text for NULL; a date in the short date format.
    QString AsString() const;
    // The value as an integer; 0 for NULL. Throws EConvertError for text that is not one.
    qint64 AsInteger() const;
    // Characters the grid reserves for the column (text width, or a fixed one for numbers and dates).
    int DisplayWidth() const;
    // Numbers stand right in a grid cell.
    bool RightAligned() const { return type_ == TFieldType::ftInteger; }

    // Writes in edit or insert state, converting to the column's type:
    //  text column: text cut to Size() bytes, never inside a character; empty text is NULL;
    //  integer column: a text read as a number (EConvertError "Invalid value for field '%s'"
    //    otherwise, the empty text included), a whole number, or a date difference in days
    //    (truncated toward zero);
    //  date column: a TDateTime; or a text read as a date by StrToDate, ISO yyyy-MM-dd,
    //    or a plain day number ("Invalid value for field '%s'" otherwise).
    // A refused value stores nothing.
    void SetValue(const Variant &value);
    void SetAsString(const QString &text) { SetValue(text); }
    // Text typed into a grid cell: as SetAsString, except that a date column parses the
    // short date format strictly ("'%s' is not a valid date") and the empty text is NULL.
    void SetEditText(const QString &text);

  private:
    TDataSet *dataSet_;
    int index_;
    QString name_;
    TFieldType type_;
    int size_;
};
