/*
 * Checks that a grid over a million-row listing reads only the rows it draws. WatchedQuery swaps
 * in a WatchedRows source that forwards every call to the real one and records each position asked
 * for in a shared set. The test clears that set and moves the view by keyboard or scroll bar. It
 * then repaints and checks that every recorded position lies between the top row and the last
 * visible one.
 */
#include "grid_fixture.h"

#include "db/row_source.h"

#include <QScrollBar>
#include <set>

namespace {

// Passes every call through, noting which listing positions were asked for.
class WatchedRows : public db_detail::RowSource {
  public:
    // reads_ refers to the set owned by the WatchedQuery that built this source, so that query
    // must outlive it.
    WatchedRows(std::unique_ptr<RowSource> rows, std::set<int> &reads)
        : rows_(std::move(rows)), reads_(reads) {}
    const std::vector<db_detail::ColumnInfo> &Columns() const override { return rows_->Columns(); }
    int RowCount() const override { return rows_->RowCount(); }
    const db_detail::Row &ReadRow(int position) override {
        reads_.insert(position);
        const db_detail::Row &row = rows_->ReadRow(position);
        fetched_ = rows_->RowsFetched();
        return row;
    }
    bool CanModify() const override { return rows_->CanModify(); }
    void Update(int position, const db_detail::Row &values, const std::vector<bool> &changed) override {
        rows_->Update(position, values, changed);
    }
    int Insert(const db_detail::Row &values) override { return rows_->Insert(values); }
    void Delete(int position) override { rows_->Delete(position); }
    int Find(int column, const Variant &value, bool caseInsensitive, bool partial) override {
        return rows_->Find(column, value, caseInsensitive, partial);
    }

  private:
    std::unique_ptr<RowSource> rows_;
    std::set<int> &reads_;
};

class WatchedQuery : public TQuery {
  public:
    std::set<int> reads;

  protected:
    // Wraps whatever source the base query opens, so every read is recorded however the rows are
    // produced.
    std::unique_ptr<db_detail::RowSource> OpenSource() override {
        return std::make_unique<WatchedRows>(TQuery::OpenSource(), reads);
    }
};

constexpr int kRows = 1000000;

class LargeListingTest : public GridTest {
  protected:
    std::unique_ptr<TQuery> MakeQuery() override { return std::make_unique<WatchedQuery>(); }
    // The cast holds only because MakeQuery above made the listing's query a WatchedQuery.
    std::set<int> &Reads() { return static_cast<WatchedQuery *>(query.get())->reads; }

    // Every position read since the last call lies on the screen now.
    void ExpectOnlyTheScreenRead() {
        // A synchronous repaint makes the grid read the rows for the current view before the set
        // is inspected. The set is sorted, so begin and rbegin give the lowest and highest
        // position read.
        grid->viewport()->repaint();
        const int top = grid->TopRow();
        const int visible = grid->VisibleRowCount();
        ASSERT_FALSE(Reads().empty());
        EXPECT_GE(*Reads().begin(), top);
        EXPECT_LT(*Reads().rbegin(), top + visible);
        Reads().clear();
    }
};

TEST_F(LargeListingTest, OnlyTheRowsOnScreenAreRead) {
    CreateRegister({}, false);
    // Fills the table in one statement: tax numbers T1 to T1000000, with day counts cycling
    // through 0 to 89.
    database->ExecDirect(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                       "INSERT INTO dat (qysh, qymc, gmts) SELECT 'T' || i, 'name ' || i, i % 90 FROM n"));
    OpenListing();
    ASSERT_EQ(query->RecordCount(), kRows);
    ExpectOnlyTheScreenRead();

    ClickCell(kColQymc, 2);
    // Drops the reads caused by the click, so only the Ctrl+End jump is measured.
    Reads().clear();
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query->RecNo(), kRows);
    // On the last record the screen ends on the last row. With 20 visible rows, for example, the
    // top row is 999980.
    EXPECT_EQ(grid->TopRow(), kRows - grid->VisibleRowCount());
    ExpectOnlyTheScreenRead();

    grid->verticalScrollBar()->setValue(kRows / 2);
    ExpectOnlyTheScreenRead();
    EXPECT_EQ(query->RecNo(), kRows) << "scrolling the view leaves the current row alone";

    Key(Qt::Key_PageUp);
    Key(Qt::Key_PageUp);
    // Two page-ups from the last record move the current row back by two screens.
    EXPECT_EQ(query->RecNo(), kRows - 2 * grid->VisibleRowCount());
    ExpectOnlyTheScreenRead();
    EXPECT_GT(query->RowsRead(), 0u);
    EXPECT_LT(query->RowsRead(), 1000u) << "the engine gave a few screens, not the listing";
}

} // namespace
