#pragma once

#include "db/dataset.h"
#include "db/row_source.h"

// The state a data set keeps between calls. Positions, never iterators, so that event
// handlers may move, post or reopen the data set while an operation is under way.
struct TDataSet::Impl {
    std::unique_ptr<db_detail::RowSource> source;
    std::vector<std::unique_ptr<TField>> fields;
    TDataSetState state = TDataSetState::dsInactive;
    int current = -1; // listing position of the current row; -1 when the listing is empty
    int currentBeforeInsert = -1;
    bool eof = true;
    bool bof = true;
    db_detail::Row buffer;     // the row being edited or inserted
    db_detail::Row original;   // that row as it was read when the edit began
    std::vector<bool> changed; // columns whose value differs from the original
    bool modified = false;
    int drawnIndex = -1; // ActiveRecordScope's displayed row; -1 reads the current row
    std::vector<TDataSetObserver *> observers;

    int RowCount() const { return source ? source->RowCount() : 0; }
    bool Editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
    int CurrentIndex() const;
    Variant ActiveValue(int column) const;
};
