#pragma once

#include "db/database.h"

#include <QDateTime>
#include <optional>
#include <vector>

// Taking back the officer's own last save, or their last import, from the register's history.
// The old values go back as a new change (by "undo"), in one transaction that first locks each
// row and compares what it holds with what the undone change wrote: a row changed since, by a
// colleague or by anything else, is never written over.

// A change found on a row after the one being undone.
struct LaterChange {
    QString taxNo;
    QString who;
    QDateTime at;
    bool deleted = false; // the row is gone
};

struct SaveUndo {
    enum class Result {
        Undone,
        NothingToUndo,  // no save of this officer's in the history, or its undo came after it
        ChangedSince,   // `later` says by whom and when; nothing written
        RowDeleted,     // `later` says by whom and when; put back only when asked again with leave
        Refused,        // the register holds the tax number again (`problem`); nothing written
    };
    Result result = Result::NothingToUndo;
    QString taxNo; // the saved row's
    LaterChange later;
    QString problem;
};

struct ImportUndo {
    bool nothingToUndo = true;
    qint64 undone = 0;
    std::vector<LaterChange> kept; // rows changed since, left as they are
};

// The operations the officer at this connection may undo: their newest save (entry row or grid),
// their newest import; none once undone.
std::optional<qint64> UndoableSave(TDatabase &database);
std::optional<qint64> UndoableImport(TDatabase &database);

// What the save changed, one line a field ("企业名称：旧 → 新"), for the officer to confirm.
QString SaveUndoPreview(TDatabase &database, qint64 op);

// Undoes the save `op`. A row deleted since is put back only with `putBackDeleted`. Throws
// EDatabaseError when the register fails; nothing is written then.
SaveUndo UndoSave(TDatabase &database, qint64 op, bool putBackDeleted = false);
// Undoes every row of the import `op` that nothing changed since.
ImportUndo UndoImport(TDatabase &database, qint64 op);
