#include "ui/scroll_return.h"

#include "app/Unit1.h"

namespace {
int entryRowMoves = 0;
bool returning = false;
}

EntryRowMove::EntryRowMove() { ++entryRowMoves; }

EntryRowMove::~EntryRowMove()
{
    if (--entryRowMoves == 0) ReturnRecNo = 0;
}

void ForgetReturnRow() { ReturnRecNo = 0; }

bool EntryRowMoving() { return entryRowMoves > 0; }

bool ReturningToRow() { return returning; }

ReturnMove::ReturnMove() { returning = true; }

ReturnMove::~ReturnMove() { returning = false; }
