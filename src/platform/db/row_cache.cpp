/*
 * Keeps each row in a map keyed by rowid, next to a list of rowids ordered by use. Each entry
 * holds its own place in that list, so Find, Put and Forget can move or remove it without
 * searching.
 */
#include "db/row_cache.h"

namespace db_detail {

const Row *RowCache::Find(qint64 rowid) {
    auto it = rows_.find(rowid);
    if (it == rows_.end()) return nullptr;
    // A hit moves the rowid to the front of the list, which marks it as the most recently used.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return &it->second.row;
}

const Row &RowCache::Put(qint64 rowid, Row row) {
    auto it = rows_.find(rowid);
    if (it == rows_.end()) {
        // A new rowid at capacity evicts the back of the list first. Replacing an existing rowid
        // never evicts.
        if (rows_.size() >= capacity_ && !uses_.empty()) {
            rows_.erase(uses_.back());
            uses_.pop_back();
        }
        uses_.push_front(rowid);
        it = rows_.emplace(rowid, Entry{std::move(row), uses_.begin()}).first;
    } else {
        it->second.row = std::move(row);
        uses_.splice(uses_.begin(), uses_, it->second.use);
    }
    return it->second.row;
}

void RowCache::Forget(qint64 rowid) {
    auto it = rows_.find(rowid);
    if (it == rows_.end()) return;
    uses_.erase(it->second.use);
    rows_.erase(it);
}

} // namespace db_detail
