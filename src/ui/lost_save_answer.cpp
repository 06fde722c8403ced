// A save whose answer was lost with the connection: the register is asked what it holds,
// rather than the save being done again or taken for failed.
#include "app/Unit1.h"
#include "forms/dialogs.h"
#include "register/statements.h"
#include "ui/write_refusals.h"

#include <cstdio>
#include <functional>

namespace {
// The text a column holds as the entry row would show it.
QString ColumnText(TDataSet *dataSet, const QString &column) {
    return dataSet->FieldByName(column)->AsString();
}
} // namespace

bool TForm1::RegisterHoldsEntryRow() {
    TQuery rows;
    rows.SQL->Add(QString::fromLatin1(kEntryRowColumns));
    rows.Params[0].SetAsString(Edit1->Text());
    rows.Open();
    const QString date = DateToStr(StrToDate(Edit4->Text()));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const bool same = ColumnText(&rows, QStringLiteral("qymc")) == Edit2->Text() &&
                          ColumnText(&rows, QStringLiteral("frxm")) == Edit3->Text() &&
                          ColumnText(&rows, QStringLiteral("glry")) == Edit6->Text() &&
                          ColumnText(&rows, QStringLiteral("gmrq")) == date;
        if (same) return true;
    }
    return false;
}

TForm1::LostAnswer TForm1::LookUpLostAnswer(const std::function<bool()> &registerHoldsIt) {
    try {
        if (registerHoldsIt()) return LostAnswer::Saved;
    } catch (const EDatabaseError &error) {
        if (!RegisterAway(error)) throw;
        std::fprintf(stderr, "ruvo: %s\n", qUtf8Printable(error.Message()));
        ShowMessage(UnconfirmedSaveText);
        ShowRegisterAway();
        return LostAnswer::Unknown;
    }
    // The server answered the looking: it is there, and the write is not.
    ShowMessage(LostAnswerNotSavedText);
    return LostAnswer::NotSaved;
}

void TForm1::SettleLostSaveAnswer() {
    const LostAnswer fate = LookUpLostAnswer([this] { return RegisterHoldsEntryRow(); });
    if (fate == LostAnswer::Saved) return;
    if (fate == LostAnswer::Unknown) Register.SaveUnknown();
    throw EAbort();
}

void TForm1::SettleLostEditAnswer(TDataSet *dataSet, TDataAction &action) {
    const LostAnswer fate = LookUpLostAnswer([dataSet] { return dataSet->EndEditIfStored(); });
    // Saved, the edit has ended as a post's does, which the post takes as settled.
    action = fate == LostAnswer::Saved ? TDataAction::daRetry : TDataAction::daAbort;
}
