#pragma once

// The return to a row whose tax number is duplicated is itself a move, and the entry
// row's lookups and append are moves too. This guard keeps the return to the one move
// it was taken for: it never bounces, never undoes an entry-row move, and a number
// remembered for a move that did not happen is forgotten.

// Held while the entry row locates or appends: the checks still run and warn, but the
// cursor stays where the entry row put it.
class EntryRowMove {
  public:
    EntryRowMove();
    ~EntryRowMove();
    EntryRowMove(const EntryRowMove &) = delete;
    EntryRowMove &operator=(const EntryRowMove &) = delete;
};

// Drops a remembered row and warning; called before the listing is opened, since opening
// fires an after-scroll that belongs to no before-scroll, and renumbers the rows.
void ForgetReturnRow();

bool EntryRowMoving();
bool ReturningToRow();

// Runs the return move with the checks of its own scroll events switched off.
class ReturnMove {
  public:
    ReturnMove();
    ~ReturnMove();
    ReturnMove(const ReturnMove &) = delete;
    ReturnMove &operator=(const ReturnMove &) = delete;
};

// One key press or click can check a row twice: after the return, the grid finishes its
// step (the append after Down on the last row, the column change of a click or of
// Shift+Tab) and the row is checked again. It is warned of once per step.
bool WarnedInThisStep(int recNo);
// Remembers the warning until the event loop takes the operator's next input. Called after
// the box has closed, since the box's own loop would end the step early.
void RememberWarning(int recNo);
