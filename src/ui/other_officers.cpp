// A register shared on a server: another officer's change reaches this officer's listing and
// level by the same idle path as a new day. A register file hears of none.
#include "app/Unit1.h"
#include "register/server_schema.h"

#include <QPointer>

void TForm1::FollowOtherOfficers() {
    // The register may outlive the form; a notice after the form has gone is dropped.
    DefaultDatabase()->Listen(QString::fromLatin1(kRegisterChannel), [form = QPointer<TForm1>(this)] {
        if (form) form->RefreshWhenIdle();
    });
}
