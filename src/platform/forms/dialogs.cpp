#include "forms/dialogs.h"

#include "forms/application.h"
#include "forms/click_focus.h"
#include "forms/dialog_front.h"

#include <cstdio>

namespace {

QMessageBox::StandardButton ShowRealBox(const TMessageBoxRequest &request) {
    const FocusReturn focus;
    QMessageBox box(request.Icon, request.Caption, request.Text, request.Buttons);
    OpenInFront(&box);
    if (request.DefaultButton != QMessageBox::NoButton) box.setDefaultButton(request.DefaultButton);
    return QMessageBox::StandardButton(box.exec());
}

unsigned boxesShown = 0;

TMessageBoxPresenter &Presenter() {
    static TMessageBoxPresenter presenter;
    return presenter;
}

} // namespace

QMessageBox::StandardButton ShowMessageBox(const TMessageBoxRequest &request) {
    // The program is ending on the session's or a newer instance's request: a box would hold it.
    if (Application && Application->Ending()) return QMessageBox::NoButton;
    ++boxesShown;
    // Said on standard error as well, where a session's log keeps what the officer was told.
    std::fprintf(stderr, "%s：%s\n", qUtf8Printable(request.Caption), qUtf8Printable(request.Text));
    const TMessageBoxPresenter presenter = Presenter(); // a copy: the box may swap it
    return presenter ? presenter(request) : ShowRealBox(request);
}

unsigned MessageBoxesShown() {
    return boxesShown;
}

TMessageBoxPresenter SetMessageBoxPresenter(TMessageBoxPresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

void ShowMessage(const QString &text) {
    ShowMessageBox(
        {Application ? Application->Title : QString(), text, QMessageBox::NoIcon, QMessageBox::Ok});
}
