#include "Unit1.h"

#include "desktop/single_instance.h"
#include "forms/application.h"

// One instance per user, and it is the newest: the starting one asks every running one to
// close and goes on. One that is asked ends in whatever state it is in, as at the
// session's end: it saves what it can and ends with code 0.
void TForm1::CloseOtherInstances() {
    ClaimSingleInstance(QStringLiteral("ruvo"), [] {
        if (Application) Application->RequestEnd();
    });
}
