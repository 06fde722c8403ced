// The alert view, entry mode and the close cross.
#include "app/Unit1.h"

#include <QWidget>

namespace {
// Shown and hidden in tab order. Hiding the control that holds the focus hands it to the
// form, so only that control's exit handler runs and no hidden control takes a key.
void SetEntryRowVisible(const TForm1 &form, bool visible) {
    const std::initializer_list<QWidget *> entryRow = {form.Edit1, form.Edit2, form.Edit3,  form.Edit4,
                                                       form.Edit5, form.Edit6, form.BitBtn1};
    for (QWidget *control : entryRow)
        control->setVisible(visible);
}
} // namespace

void TForm1::SpeedButton1Click(TObject *Sender) {
    Q_UNUSED(Sender);
    RetryAwaitedRegister();
    BrowseMode = 0;
    SetEntryRowVisible(*this, true);
    ReloadListing(TListing::Unordered);
    Edit1->SetFocus();
}

void TForm1::SpeedButton3Click(TObject *Sender) {
    Q_UNUSED(Sender);
    RetryAwaitedRegister();
    LastSavedTaxNo = QStringLiteral("** *");
    BrowseMode = 1;
    SetEntryRowVisible(*this, false);
    ReloadListing(TListing::Ordered);
}

void TForm1::SpeedButton2Click(TObject *Sender) {
    Q_UNUSED(Sender);
    NarrowWindow();
    RetryAwaitedRegister();
    if (BrowseMode != 0) return;
    SetEntryRowVisible(*this, false);
    // Commits the current row, the grid's pending text included.
    Query1->Edit();
    Query1->Post();
    ReloadListing(TListing::Ordered);
}
