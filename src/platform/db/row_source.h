#pragma once

#include "db/engine.h"

#include <optional>
#include <vector>

namespace db_detail {

using Row = std::vector<Variant>;

// The rows of an open result as a data set sees them: a listing of positions (0-based),
// each read on demand, and the writes a live result allows.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual const std::vector<ColumnInfo> &Columns() const = 0;
    virtual int RowCount() const = 0;
    virtual const Row &ReadRow(int position) = 0;
    virtual bool CanModify() const { return false; }
    // Writes the changed columns of the row at `position`.
    virtual void Update(int position, const Row &values, const std::vector<bool> &changed);
    // Inserts a row and puts it after the last one; returns its position.
    virtual int Insert(const Row &values);
    virtual void Delete(int position);
    // The row at `position` as the table holds it now, read afresh; empty when it is gone.
    virtual std::optional<Row> StoredRow(int position);
    // Position of the first row whose column equals `value`; -1 when none.
    virtual int Find(int column, const Variant &value, bool caseInsensitive, bool partial) = 0;
    // The key (rowid, or the server's id) of the row at `position`; none for a result without keys.
    virtual std::optional<qint64> KeyAt(int) const { return std::nullopt; }
    // Position of the row with that key; -1 when none has it.
    virtual int PositionOfKey(qint64) const { return -1; }
    // Reads the rows of these keys again and puts each in its place; the new position of the
    // row at `current` (or of the one that took its place), or nothing when it cannot.
    virtual std::optional<int> Refresh(const std::vector<qint64> &keys, int current);
    // Rows read from the engine so far.
    quint64 RowsFetched() const { return fetched_; }

  protected:
    quint64 fetched_ = 0;
};

} // namespace db_detail
