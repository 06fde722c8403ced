// Row colours of the register grid: overdue rows yellow, the last saved row lime.
#include "app/Unit1.h"

void TForm1::DBGrid1DrawColumnCell(TObject *Sender, const TRect &Rect, int DataCol, TColumn *Column,
                                   TGridDrawState State) {
    Q_UNUSED(Sender);
    // The stored day count decides the colour of every cell in the row.
    const qint64 days = Query1->FieldByName(QStringLiteral("gmts"))->AsInteger();
    // Overdue wins over the last saved row: yellow background, red text past 55 days, blue for 51
    // to 55.
    if (days > 50) {
        DBGrid1->Canvas->Font->Color = days > 55 ? clRed : clBlue;
        DBGrid1->Canvas->Brush->Color = clYellow;
    } else if (Query1->FieldByName(QStringLiteral("qysh"))->AsString() == LastSavedTaxNo) {
        DBGrid1->Canvas->Brush->Color = clLime;
    } else {
        // Other rows keep the grid's default drawing.
        return;
    }
    // Fills the cell with the brush first; the default drawing then writes the text.
    DBGrid1->Canvas->Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
    DBGrid1->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}
