#include "app/Unit1.h"

TForm1 *Form1 = nullptr;

int BrowseMode;
int DragX, DragY;
int AnyOver55, AnyOver50;
int AlertLevel;
int ReturnRecNo;
QString LastSavedTaxNo;
TLocateOptions LocateOpts;

void ResetUnitState() {
    BrowseMode = 1; // the alert view
    DragX = 0;
    DragY = 0;
    AnyOver55 = 0;
    AnyOver50 = 0;
    AlertLevel = 0; // no evaluation yet
    ReturnRecNo = 0;
    LastSavedTaxNo.clear();
    LocateOpts.Clear();
}

// The values the program starts with, before its entry runs.
static const bool unitStateInitialised = (ResetUnitState(), true);
