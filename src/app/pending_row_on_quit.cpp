#include "app/Unit1.h"

// Quitting keeps what the officer typed: a changed row still pending (a grid edit, or the
// entry row's refused submission) is posted first. A refused post throws, its reason
// already shown, and the program stays open so the row can be corrected or discarded (Esc).
// An untouched new row is dropped.
bool TForm1::CloseQuery() {
    if (Query1->Active()) Query1->CheckBrowseMode();
    return true;
}
