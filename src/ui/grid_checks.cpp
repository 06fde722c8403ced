// The checks that keep the register in order while rows are edited in the grid.
#include "app/Unit1.h"
#include "forms/dialogs.h"
#include "forms/events.h"
#include "transfer/tax_number.h"
#include "ui/register_columns.h"
#include "ui/scroll_return.h"
#include "ui/write_refusals.h"

#include <QTimer>

namespace {
// The listing still holds the row another program deleted. Reopened once this step is
// over (the refused post has ended by then), it no longer shows it.
void ReopenListingAfterThisStep(TForm1 *form) {
    QTimer::singleShot(0, form, [form] {
        RunGuarded([form] {
            ForgetReturnRow();
            form->Query1->Close();
            form->Query1->Open();
        });
    });
}

// The tax number of the grid's row, a full-width one put into its usual form (written with the
// row's commit that follows).
QString GridTaxNo(TDataSet *query) {
    const QString typed = query->FieldByName(QStringLiteral("qysh"))->AsString();
    const QString normal = NormalTaxNumber(typed);
    if (normal != typed && !normal.isEmpty()) {
        query->Edit();
        query->FieldValues[QStringLiteral("qysh")] = normal;
    }
    return normal;
}

void WarnOfDuplicate(int recNo) {
    if (WarnedInThisStep(recNo)) return;
    ShowMessage(DuplicateWarning);
    RememberWarning(recNo);
}
} // namespace

void TForm1::DBGrid1ColExit(TObject *Sender) {
    Q_UNUSED(Sender);
    if (!SelectedColumnShows(DBGrid1, QStringLiteral("qysh")) || BrowseMode != 0) {
        if (SelectedColumnShows(DBGrid1, QStringLiteral("gmrq")) &&
            !Query1->FieldByName(QStringLiteral("gmrq"))->AsString().isEmpty() && BrowseMode == 0) {
            Query1->Edit();
            const TDateTime purchase = StrToDateTime(Query1->FieldByName(QStringLiteral("gmrq"))->AsString());
            Query1->FieldValues[QStringLiteral("gmts")] = Variant(Date() - purchase);
            Query1->Post();
        }
        CatchUpDayCounts();
        RefreshAlertLevel();
        return;
    }

    const QString taxNo = GridTaxNo(Query1);
    if (taxNo.isEmpty()) return;
    Query1->Edit();
    Query1->Post();
    if (CountTaxNo(taxNo) > 1) WarnOfDuplicate(Query1->RecNo());
    if (Query1->FieldByName(QStringLiteral("gmrq"))->AsString().isEmpty()) {
        Query1->Edit();
        Query1->FieldValues[QStringLiteral("gmrq")] = Date();
        Query1->FieldValues[QStringLiteral("gmts")] = 0;
        Query1->Post();
    }
}

void TForm1::Query1BeforeScroll(TDataSet *DataSet) {
    Q_UNUSED(DataSet);
    ReturnRecNo = 0;
    if (ReturningToRow()) return; // the return move checks nothing, or it would bounce
    if (!SelectedColumnShows(DBGrid1, QStringLiteral("qysh")) || BrowseMode != 0) return;
    const QString taxNo = GridTaxNo(Query1);
    if (taxNo.isEmpty()) return;
    Query1->Edit();
    Query1->Post();
    if (CountTaxNo(taxNo) < 2) return;
    ReturnRecNo = Query1->RecNo();
    WarnOfDuplicate(ReturnRecNo);
}

void TForm1::Query1AfterScroll(TDataSet *DataSet) {
    Q_UNUSED(DataSet);
    if (ReturnRecNo <= 0 || ReturningToRow() || EntryRowMoving()) return;
    const int row = ReturnRecNo;
    ReturnMove returnMove;
    Query1->SetRecNo(row);
}

void TForm1::Query1PostError(TDataSet *DataSet, EDatabaseError &E, TDataAction &Action) {
    // The entry row looks up what became of its own save whose answer was lost.
    if (E.Cause() == TDbErrorCause::Unconfirmed && EntryRowMoving()) return;
    if (E.Cause() == TDbErrorCause::Unconfirmed && DataSet->State() == TDataSetState::dsEdit)
        return SettleLostEditAnswer(DataSet, Action);
    ShowMessage(WriteRefusalText(E));
    if (E.Cause() == TDbErrorCause::RowGone) ReopenListingAfterThisStep(this);
    if (RegisterAway(E)) ShowRegisterAway(); // the pending edit stays the officer's
    Action = TDataAction::daAbort;
}
