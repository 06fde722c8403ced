#pragma once

#include "db/chunk_cache.h"
#include "db/statement_text.h"

#include <memory>

namespace db_detail {

// The first position in a listing of rowids holding one of `rowids`; -1 when none does.
int FirstPositionOf(const std::vector<qint64> &listing, std::vector<qint64> rowids);

// An editable listing of one table: the rowids in the listing's order, the column values
// read only for rows actually read, a chunk at a time, through a bounded cache. Edits
// write back by rowid; an inserted row goes after the last one until the next opening.
class LiveListing : public RowSource {
  public:
    // Runs the select with its column list replaced by rowid; `params` bind its markers.
    LiveListing(std::shared_ptr<Engine> engine, const SingleTableSelect &select,
                const std::vector<Variant> &params);

    const std::vector<ColumnInfo> &Columns() const override { return columns_; }
    int RowCount() const override { return int(rowids_.size()); }
    const Row &ReadRow(int position) override;
    bool CanModify() const override { return true; }
    void Update(int position, const Row &values, const std::vector<bool> &changed) override;
    int Insert(const Row &values) override;
    void Delete(int position) override;
    std::optional<Row> StoredRow(int position) override;
    int Find(int column, const Variant &value, bool caseInsensitive, bool partial) override;
    std::optional<qint64> KeyAt(int position) const override { return rowids_.at(size_t(position)); }
    int PositionOfKey(qint64 key) const override { return FirstPositionOf(rowids_, {key}); }
    std::optional<int> Refresh(const std::vector<qint64> &keys,
                               int current) override; // live_listing_refresh.cpp

  private:
    void ReadChunk(int start);
    // Where a row with this order value and rowid goes among the rows listed now.
    int PlaceOf(const Variant &order, qint64 rowid);
    void KeepRefreshShape(const SingleTableSelect &select, const std::vector<Variant> &params);
    Variant OrderValueAt(int position);
    // The listing's columns of the row `stmt` stands on, from its first column; ends the statement.
    Row TakeRow(Statement &stmt) const;

    std::shared_ptr<Engine> engine_;
    QString table_; // quoted
    std::vector<ColumnInfo> columns_;
    QString columnList_; // quoted, comma separated
    QString chunkSql_;   // reads a chunk of rows by rowid
    std::vector<qint64> rowids_;
    ChunkCache cache_;
    // What a refresh of single rows needs: the listing's condition with its values, and the
    // column it is ordered by (empty: by rowid); unset when the order is one it cannot place by.
    QString where_;
    std::vector<Variant> params_;
    std::optional<QString> orderColumn_;
    int orderIndex_ = -1; // that column's place among the listing's columns; -1 when not listed
    TFieldType orderType_ = TFieldType::ftInteger;
};

} // namespace db_detail
