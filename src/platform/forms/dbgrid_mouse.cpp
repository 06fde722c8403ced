/*
 * Handles the left mouse button over the viewport. A press in the title row starts a column resize
 * when it lands within 3 px of a title's right edge, or otherwise a pending drag of that title; a
 * press below the title row moves to the clicked row and column. Moves then resize the column or
 * track the drop target, and with no gesture under way they only switch the cursor over title
 * edges. The release finishes the gesture and reports it through OnColumnLayoutChanged. TitlePress
 * sets the gesture state in mouseMode_, mouseColumn_, mouseStartX_ and dragTarget_, and
 * TitleRelease clears it.
 */
#include "forms/dbgrid.h"

#include "forms/dbgrid_layout.h"
#include "forms/events.h"

#include <QMouseEvent>

namespace {
constexpr int kResizeGrip = 3; // pixels either side of a title's right edge
constexpr int kDragStart = 4;  // pixels the mouse travels before a title drag begins

// The column whose right edge lies under x in the title row, or -1.
int ResizeEdgeAt(const std::vector<int> &left, const std::vector<int> &width, int x) {
    // Edges are tried in column order, so where two edges lie within the grip of x the leftmost
    // wins.
    for (size_t i = 0; i < left.size(); ++i)
        if (qAbs(x - (left[i] + width[i])) <= kResizeGrip) return int(i);
    return -1;
}
} // namespace

void TDBGrid::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const Layout layout = CurrentLayout();
    const QPoint pos = event->position().toPoint();
    if (pos.y() < layout.dataTop) {
        TitlePress(layout, pos);
        return;
    }
    RunGuarded([&] {
        if (!LinkedDataSet() || !linked_->Active()) return;
        // Example: dataTop 20, rowHeight 16, y 55 gives (55 - 20) / 17 = 2, the third row on
        // screen, counted from topRow_.
        const int row = topRow_ + (pos.y() - layout.dataTop) / (layout.rowHeight + Layout::kLine);
        // A click below the last displayed row does nothing.
        if (row >= linked_->DisplayRowCount()) return;
        // ColumnAt gives -1 over the indicator, and ClickCell then moves only the row.
        ClickCell(layout.ColumnAt(pos.x()), row);
    });
}

void TDBGrid::mouseMoveEvent(QMouseEvent *event) {
    const Layout layout = CurrentLayout();
    const QPoint pos = event->position().toPoint();
    if (mouseMode_ != MouseMode::None) {
        TitleMove(layout, pos);
        return;
    }
    const bool onEdge = pos.y() < layout.dataTop && ResizeEdgeAt(layout.left, layout.width, pos.x()) >= 0;
    viewport()->setCursor(onEdge ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || mouseMode_ == MouseMode::None) return;
    TitleRelease(CurrentLayout(), event->position().toPoint());
}

void TDBGrid::TitlePress(const Layout &layout, QPoint pos) {
    const int edge = ResizeEdgeAt(layout.left, layout.width, pos.x());
    if (edge >= 0) {
        mouseMode_ = MouseMode::Resize;
        mouseColumn_ = edge;
        // The start is the column's left edge, so the width follows the mouse from there: left 100
        // and mouse at 180 give 80.
        mouseStartX_ = layout.left[size_t(edge)];
        return;
    }
    const int column = layout.ColumnAt(pos.x());
    if (column < 0) return;
    mouseMode_ = MouseMode::DragPending;
    mouseColumn_ = column;
    // For a drag the start is the mouse itself, measured against kDragStart.
    mouseStartX_ = pos.x();
}

void TDBGrid::TitleMove(const Layout &layout, QPoint pos) {
    switch (mouseMode_) {
    case MouseMode::Resize:
        columns_[mouseColumn_]->SetWidth(pos.x() - mouseStartX_);
        break;
    case MouseMode::DragPending:
        // A press that moves less than 4 px stays pending, so a plain click on a title neither
        // moves a column nor fires the event.
        if (qAbs(pos.x() - mouseStartX_) < kDragStart) break;
        mouseMode_ = MouseMode::Drag;
        [[fallthrough]];
    case MouseMode::Drag: {
        int target = layout.ColumnAt(pos.x());
        // Past the ends, the target is the first column on the indicator side and the last column
        // beyond the right edge.
        if (target < 0) target = pos.x() < layout.columnsLeft ? 0 : columns_.Count() - 1;
        dragTarget_ = target;
        viewport()->update();
        break;
    }
    case MouseMode::None:
        break;
    }
}

void TDBGrid::TitleRelease(const Layout &layout, QPoint pos) {
    // The release position counts as a final move before the gesture ends.
    TitleMove(layout, pos);
    const MouseMode mode = mouseMode_;
    // Cleared before the column moves, so DrawTitles shows no drop marker from here on.
    mouseMode_ = MouseMode::None;
    if (mode == MouseMode::Drag && dragTarget_ >= 0) columns_[mouseColumn_]->SetIndex(dragTarget_);
    dragTarget_ = -1;
    mouseColumn_ = -1;
    viewport()->update();
    // A pending drag that never started fires nothing.
    if (mode == MouseMode::Resize || mode == MouseMode::Drag) FireEvent(OnColumnLayoutChanged, this);
}
