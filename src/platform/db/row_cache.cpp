#include "db/row_cache.h"

namespace db_detail {

const Row *RowCache::Find(qint64 rowid) {
    auto it = rows_.find(rowid);
    if (it == rows_.end()) return nullptr;
    it->second.used = ++clock_;
    return &it->second.row;
}

const Row &RowCache::Put(qint64 rowid, Row row) {
    if (rows_.size() >= capacity_ && !rows_.count(rowid)) DropOldest();
    Entry &entry = rows_[rowid];
    entry.row = std::move(row);
    entry.used = ++clock_;
    return entry.row;
}

void RowCache::DropOldest() {
    auto oldest = rows_.begin();
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
    if (oldest != rows_.end()) rows_.erase(oldest);
}

} // namespace db_detail
