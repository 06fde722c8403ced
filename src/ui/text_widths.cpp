// Texts no longer than the register's columns. The entry row and the grid's editor take
// their widths from the open listing, so they follow the register file; a pasted text
// too long for its column is refused with a word rather than cut on the way to the file.
#include "app/Unit1.h"
#include "transfer/tax_number.h"
#include "forms/dialogs.h"

namespace {
// The entry row's edits and the columns they are stored in; a date or a number column
// has no width, and its edit no limit.
struct EntryColumn {
    TEdit *TForm1::*edit;
    const char *column;
};
const EntryColumn entryColumns[] = {{&TForm1::Edit1, "qysh"}, {&TForm1::Edit2, "qymc"},
                                    {&TForm1::Edit3, "frxm"}, {&TForm1::Edit4, "gmrq"},
                                    {&TForm1::Edit5, "gmts"}, {&TForm1::Edit6, "glry"}};

// The officers know a column by its title in the grid.
QString ColumnTitle(const TDBGrid *grid, const QString &fieldName) {
    for (int i = 0; i < grid->Columns->Count(); ++i) {
        const TColumn *column = grid->Columns->Items(i);
        if (column->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return column->Title->Caption;
    }
    return fieldName;
}

void WarnTooLong(const QString &title, int bytes) {
    ShowMessage(QStringLiteral("%1最多%2个字节（一个汉字占2个字节），这段文字太长，没有填入。")
                    .arg(title)
                    .arg(bytes));
}
} // namespace

void TForm1::FitEntryRowToColumns() {
    for (const EntryColumn &entry : entryColumns)
        (this->*entry.edit)->SetMaxByteLength(Query1->FieldByName(QLatin1String(entry.column))->Size());
    // A tax number typed in an input method's full-width mode is measured as it is kept.
    Edit1->SetInputForm(ToHalfWidth);
    DBGrid1->SetInputForm(QStringLiteral("qysh"), ToHalfWidth);
}

void TForm1::EntryTextTooLong(TObject *Sender) {
    for (const EntryColumn &entry : entryColumns) {
        const TEdit *edit = this->*entry.edit;
        if (edit == Sender)
            WarnTooLong(ColumnTitle(DBGrid1, QLatin1String(entry.column)), edit->MaxByteLength());
    }
}

void TForm1::DBGrid1EditTextTooLong(TObject *Sender) {
    Q_UNUSED(Sender);
    const TColumn *column = DBGrid1->SelectedColumn();
    const TField *field = DBGrid1->SelectedField();
    if (column && field) WarnTooLong(column->Title->Caption, field->Size());
}
