/*
 * Keeps runs of consecutive rows in a fixed set of chunks. Chunks are found by a linear scan and
 * replaced least recently used first, by a clock that each hit or refill advances. A chunk whose
 * count is 0 is empty; Forget and Clear only zero counts, leaving rows allocated for the next
 * Refill.
 */
#include "db/chunk_cache.h"

#include <algorithm>

namespace db_detail {

const Row *ChunkCache::Find(int position) {
    for (Chunk &chunk : chunks_) {
        // Chunks may overlap: the first chunk holding the position answers, while Put updates
        // every chunk that holds it.
        if (chunk.count == 0 || position < chunk.start || position >= chunk.start + chunk.count) continue;
        chunk.used = ++clock_;
        return &chunk.rows[size_t(position - chunk.start)];
    }
    return nullptr;
}

std::vector<Row> &ChunkCache::Refill(int start, int count, size_t columns) {
    // Emptied chunks keep their last stamp, so a refill takes one only when its stamp is the
    // lowest; a fresh cache's chunks all start at 0.
    Chunk &chunk = *std::min_element(chunks_.begin(), chunks_.end(),
                                     [](const Chunk &a, const Chunk &b) { return a.used < b.used; });
    chunk.start = start;
    chunk.count = count;
    chunk.used = ++clock_;
    chunk.rows.resize(size_t(count));
    for (Row &row : chunk.rows)
        row.assign(columns, Variant()); // keeps the allocations of the last use
    return chunk.rows;
}

void ChunkCache::Put(int position, Row row) {
    for (Chunk &chunk : chunks_)
        if (chunk.count > 0 && position >= chunk.start && position < chunk.start + chunk.count)
            chunk.rows[size_t(position - chunk.start)] = std::move(row);
}

void ChunkCache::Forget(int position) {
    for (Chunk &chunk : chunks_)
        if (position >= chunk.start && position < chunk.start + chunk.count) chunk.count = 0;
}

void ChunkCache::Clear() {
    for (Chunk &chunk : chunks_)
        chunk.count = 0;
}

} // namespace db_detail
