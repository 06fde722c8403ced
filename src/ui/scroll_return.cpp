/*
 * File-level state tracks nested entry-row moves and a running return move; the last EntryRowMove
 * to end clears ReturnRecNo, and a warned row is kept until the event loop next runs.
 */
#include "ui/scroll_return.h"

#include "app/Unit1.h"

#include <QTimer>

namespace {
int entryRowMoves = 0;
bool returning = false;
int warnedRow = 0;
} // namespace

EntryRowMove::EntryRowMove() {
    ++entryRowMoves;
}

EntryRowMove::~EntryRowMove() {
    if (--entryRowMoves == 0) ReturnRecNo = 0;
}

void ForgetReturnRow() {
    ReturnRecNo = 0;
    warnedRow = 0;
}

bool EntryRowMoving() {
    return entryRowMoves > 0;
}

bool ReturningToRow() {
    return returning;
}

ReturnMove::ReturnMove() {
    returning = true;
}

ReturnMove::~ReturnMove() {
    returning = false;
}

bool WarnedInThisStep(int recNo) {
    return recNo > 0 && recNo == warnedRow;
}

void RememberWarning(int recNo) {
    warnedRow = recNo;
    QTimer::singleShot(0, [] { warnedRow = 0; });
}
