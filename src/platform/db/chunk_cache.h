#pragma once

#include "db/row_source.h"

namespace db_detail {

// The rows last read, as runs of consecutive listing positions (a grid reads a screenful
// at a time), the least recently used run given up first. Bounded, so a listing of any
// length costs the same memory for values.
class ChunkCache {
  public:
    static constexpr int kChunkRows = 32; // read at once: about a screenful of a grid

    explicit ChunkCache(int chunks = 16) : chunks_(size_t(chunks)) {}

    // The row at `position`, or null when no run holds it.
    const Row *Find(int position);
    // A run to fill from `start`: its rows are to be set in place, `count` of them.
    std::vector<Row> &Refill(int start, int count, size_t columns);
    // Sets the row at `position` when a run holds it; nothing otherwise.
    void Put(int position, Row row);
    void Forget(int position); // drops the runs holding it
    void Clear();

  private:
    struct Chunk {
        int start = 0;
        int count = 0; // 0: empty
        quint64 used = 0;
        std::vector<Row> rows;
    };

    std::vector<Chunk> chunks_;
    quint64 clock_ = 0;
};

} // namespace db_detail
