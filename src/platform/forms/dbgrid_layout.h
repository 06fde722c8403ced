#pragma once

#include "forms/dbgrid.h"

#include <vector>

// Where the parts of the grid lie in the viewport, worked out from the fonts, the column
// widths and the scroll positions. Every cell is followed by a one-pixel grid line.
struct TDBGrid::Layout {
    static constexpr int kLine = 1;
    static constexpr int kIndicatorWidth = 11;

    int rowHeight = 0;   // a data row, without its line
    int titleHeight = 0; // the title row, without its line
    int dataTop = 0;     // top of the first data row on screen
    int columnsLeft = 0; // left edge of the scrolling column area
    int viewportWidth = 0;
    int viewportHeight = 0;
    std::vector<int> left;  // each column's left edge, scrolled
    std::vector<int> width; // each column's width, without its line
    int contentWidth = 0;   // all columns with their lines

    int RowTop(int screenRow) const { return dataTop + screenRow * (rowHeight + kLine); }
    int FullRows() const { return qMax(1, (viewportHeight - dataTop) / (rowHeight + kLine)); }
    // The column under x, or -1 (indicator, or beyond the last column).
    int ColumnAt(int x) const {
        if (x < columnsLeft) return -1;
        for (size_t i = 0; i < left.size(); ++i)
            if (x >= left[i] && x < left[i] + width[i] + kLine) return int(i);
        return -1;
    }
};
