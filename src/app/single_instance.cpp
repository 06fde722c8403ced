#include "Unit1.h"

#include "desktop/single_instance.h"

#include <QPointer>

// One instance per user: the starting one asks every running one to close and
// goes on. A running one that is asked ends as by "退出": its form closes.
void TForm1::CloseOtherInstances() {
    ClaimSingleInstance(QStringLiteral("ruvo"), [form = QPointer<TForm1>(this)] {
        if (form) form->Close();
    });
}
