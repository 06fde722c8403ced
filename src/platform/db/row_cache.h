#pragma once

#include "db/row_source.h"

#include <list>
#include <unordered_map>

namespace db_detail {

// The rows last read, keyed by rowid, least recently used dropped first. Bounded so a
// listing of any length costs the same memory for values.
class RowCache {
  public:
    explicit RowCache(size_t capacity = 512) : capacity_(capacity) {}
    const Row *Find(qint64 rowid);
    bool Contains(qint64 rowid) const { return rows_.count(rowid) != 0; }
    const Row &Put(qint64 rowid, Row row);
    void Forget(qint64 rowid);
    size_t Size() const { return rows_.size(); }
    size_t Capacity() const { return capacity_; }

  private:
    struct Entry {
        Row row;
        std::list<qint64>::iterator use; // place in `uses_`
    };

    size_t capacity_;
    std::list<qint64> uses_; // most recently used first
    std::unordered_map<qint64, Entry> rows_;
};

} // namespace db_detail
