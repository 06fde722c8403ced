#pragma once

#include "db/chunk_cache.h"

#include <memory>

namespace db_detail {

// A read-only result of any select. Opening counts its rows exactly without keeping them;
// a row is read by its position only when asked for.
class ResultListing : public RowSource {
  public:
    ResultListing(std::shared_ptr<Engine> engine, QString engineSql, std::vector<Variant> params);

    const std::vector<ColumnInfo> &Columns() const override { return columns_; }
    int RowCount() const override { return count_; }
    const Row &ReadRow(int position) override;
    int Find(int column, const Variant &value, bool caseInsensitive, bool partial) override;

  private:
    std::shared_ptr<Engine> engine_;
    QString sql_;
    std::vector<Variant> params_;
    std::vector<ColumnInfo> columns_;
    int count_ = 0;
    ChunkCache cache_{2};
};

} // namespace db_detail
