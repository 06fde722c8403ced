// The entry row: Enter walks the fields, a tax number is looked up, and a submission
// updates, reuses or appends a register row.
#include "app/Unit1.h"
#include "forms/dialogs.h"
#include "history/change_context.h"
#include "transfer/tax_number.h"
#include "ui/scroll_return.h"
#include "ui/write_refusals.h"

#include <cmath>

namespace {
// Enter moves on to the next control and never reaches the edit.
void EnterMovesTo(TChar &Key, QWidget *next)
{
    if (Key != 13) return;
    Key = 0;
    next->setFocus(Qt::TabFocusReason);
}

// Today minus the typed date, in whole days; throws when the text is not a date.
QString DayCountText(const QString &dateText)
{
    const double days = Date() - StrToDate(dateText);
    return QString::number(qint64(std::trunc(days)));
}

QString ColumnText(TDataSet *dataSet, const QString &column)
{
    return dataSet->FieldByName(column)->AsString();
}

// Takes a column's value into the edit when the column is not empty.
void FillIfNotEmpty(TEdit *edit, TDataSet *dataSet, const QString &column)
{
    if (!ColumnText(dataSet, column).isEmpty()) edit->SetText(dataSet->FieldValues[column].AsText());
}

// A number typed in an input method's full-width mode is the same enterprise as its usual form.
void UseNormalTaxNumber(TEdit *edit)
{
    const QString normal = NormalTaxNumber(edit->Text());
    if (normal != edit->Text()) edit->SetText(normal);
}

void UseCaseInsensitiveLookups()
{
    LocateOpts.Clear();
    LocateOpts << loCaseInsensitive;
}
}

void TForm1::Edit1KeyPress(TObject *, TChar &Key) { EnterMovesTo(Key, Edit2); }
void TForm1::Edit2KeyPress(TObject *, TChar &Key) { EnterMovesTo(Key, Edit3); }
void TForm1::Edit3KeyPress(TObject *, TChar &Key) { EnterMovesTo(Key, Edit4); }
void TForm1::Edit4KeyPress(TObject *, TChar &Key) { EnterMovesTo(Key, Edit5); }
void TForm1::Edit5KeyPress(TObject *, TChar &Key) { EnterMovesTo(Key, Edit6); }
void TForm1::Edit6KeyPress(TObject *, TChar &Key) { EnterMovesTo(Key, BitBtn1); }

void TForm1::Edit1Exit(TObject *Sender)
{
    Q_UNUSED(Sender);
    UseNormalTaxNumber(Edit1);
    if (Edit1->Text().isEmpty()) return;
    RetryAwaitedRegister();
    EntryRowMove move;
    UseCaseInsensitiveLookups();
    if (Query1->Locate(QStringLiteral("qysh"), Edit1->Text(), LocateOpts)) {
        Edit1->SetText(Query1->FieldValues[QStringLiteral("qysh")].AsText());
        FillIfNotEmpty(Edit2, Query1, QStringLiteral("qymc"));
        FillIfNotEmpty(Edit3, Query1, QStringLiteral("frxm"));
        Edit4->SetText(DateToStr(Date()));
        Edit5->SetText(QStringLiteral("0"));
        FillIfNotEmpty(Edit6, Query1, QStringLiteral("glry"));
    } else {
        Edit4->SetText(DateToStr(Date()));
        Edit5->SetText(DayCountText(Edit4->Text()));
        FillIfNotEmpty(Edit6, Query1, QStringLiteral("glry"));
    }
}

void TForm1::Edit4Exit(TObject *Sender)
{
    Q_UNUSED(Sender);
    try {
        Edit5->SetText(DayCountText(Edit4->Text()));
    } catch (const std::exception &) {
        // A date still being typed is no error: the day count simply stays.
    }
}

void TForm1::BitBtn1Click(TObject *Sender)
{
    Q_UNUSED(Sender);
    UseNormalTaxNumber(Edit1);
    RetryAwaitedRegister();
    try {
        // A save whose fate was unknown may have arrived since: the row is then found, not
        // appended a second time.
        if (SaveUnconfirmed) {
            ReopenListingInPlace();
            SaveUnconfirmed = false;
        }
        ChangeContext change(*DefaultDatabase(), ChangeVia::Entry);
        EntryRowMove move;
        UseCaseInsensitiveLookups();
        const bool found = Query1->Locate(QStringLiteral("qysh"), Edit1->Text(), LocateOpts);
        if (found || ColumnText(Query1, QStringLiteral("qysh")).isEmpty()) {
            Query1->Edit();
            Query1->FieldValues[QStringLiteral("qysh")] = Edit1->Text();
            Query1->FieldValues[QStringLiteral("qymc")] = Edit2->Text();
            Query1->FieldValues[QStringLiteral("frxm")] = Edit3->Text();
            Query1->FieldValues[QStringLiteral("gmrq")] = StrToDate(Edit4->Text());
            Query1->FieldValues[QStringLiteral("gmts")] = Edit5->Text();
            Query1->FieldValues[QStringLiteral("glry")] = Edit6->Text();
        } else {
            Query1->Append();
            Query1->FieldValues[QStringLiteral("qysh")] = Edit1->Text();
            Query1->FieldValues[QStringLiteral("qymc")] = Edit2->Text();
            Query1->FieldValues[QStringLiteral("frxm")] = Edit3->Text();
            Query1->FieldValues[QStringLiteral("gmrq")] = Edit4->Text();
            Query1->FieldValues[QStringLiteral("gmts")] = Edit5->Text();
            Query1->FieldValues[QStringLiteral("glry")] = Edit6->Text();
        }
        Query1->Post();
    } catch (const EDatabaseError &error) {
        // Lost on the way to the write, at the lookup: refused as the write itself is.
        if (!RegisterAway(error)) throw;
        // Whatever became of it, the entry row holds the text: no pending row is written
        // again behind the officer's back, nor checked on its way out.
        {
            ReturnMove quiet;
            Query1->Cancel();
        }
        if (error.Cause() != TDbErrorCause::Unconfirmed) {
            ShowMessage(WriteRefusalText(error));
            ShowRegisterAway();
            throw EAbort();
        }
        SettleLostSaveAnswer(); // goes on only when the register holds the row
    }

    LastSavedTaxNo = Edit1->Text();
    for (TEdit *edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6}) edit->SetText(QString());
    Edit1->SetFocus();

    ForgetReturnRow();
    Query1->Close();
    Query1->Open();
    {
        EntryRowMove move;
        Query1->Locate(QStringLiteral("qysh"), LastSavedTaxNo, LocateOpts);
    }
    RefreshAlertLevel();
}
