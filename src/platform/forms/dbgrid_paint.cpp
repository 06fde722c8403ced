/*
 * Paints the viewport: the background, then each displayed row's indicator and data cells, then
 * the grid lines and the title row. Each data cell is drawn by DefaultDrawColumnCell and then
 * OnDrawColumnCell while ActiveRecordScope makes the drawn row the one the fields read. A failure
 * in a cell is caught so the rest of the grid still paints, and the first one is shown through a
 * queued call after paintEvent returns. The canvas has a painter only between SetPainter calls in
 * paintEvent; positions and sizes come from Layout.
 */
#include "forms/dbgrid.h"

#include "db/field.h"
#include "forms/dbgrid_layout.h"
#include "forms/events.h"

#include <QPainter>
#include <QScrollBar>
#include <exception>

namespace {
const QColor kLineColor(0xC0, 0xC0, 0xC0);

// TRect gives right and bottom edges, QRect a size: {10, 20, 50, 36} becomes QRect(10, 20, 40,
// 16).
QRect ToQRect(const TRect &r) {
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// Shows a handler's failure once the paint is over: a message box must not open inside it.
void ReportLater(QObject *context, std::exception_ptr failure) {
    QMetaObject::invokeMethod(
        context, [failure] { RunGuarded([&] { std::rethrow_exception(failure); }); }, Qt::QueuedConnection);
}
} // namespace

void TDBGrid::DefaultDrawColumnCell(const TRect &Rect, int, TColumn *Column, TGridDrawState) {
    canvas_.FillRect(Rect);
    const TField *field = Column ? Column->Field() : nullptr;
    if (!field) return;
    const QString text = field->AsString();
    // Right-aligned example: Rect.Right 100 and a text 30 px wide start the text at x 67.
    const int x = field->RightAligned() ? Rect.Right - 3 - canvas_.TextWidth(text) : Rect.Left + 2;
    canvas_.TextRect(Rect, x, Rect.Top + 2, text);
}

void TDBGrid::paintEvent(QPaintEvent *) {
    // Called first so linked_ names the data set the source holds now.
    LinkedDataSet();
    QPainter painter(viewport());
    const Layout layout = CurrentLayout();
    painter.fillRect(viewport()->rect(), ColorToQColor(color_));
    canvas_.SetPainter(&painter);
    std::exception_ptr failure;
    const bool focused = OwnsFocus();
    int rows = 0;
    if (Browsing()) {
        // Rows shown are those left after topRow_, at most a screen full: 25 rows, topRow_ 20 and
        // FullRows 8 give 5; a topRow_ past the end gives 0.
        rows = qBound(0, linked_->DisplayRowCount() - topRow_, layout.FullRows());
        const QRect columnArea(layout.columnsLeft, 0, layout.viewportWidth, layout.viewportHeight);
        for (int screenRow = 0; screenRow < rows; ++screenRow) {
            const int row = topRow_ + screenRow;
            const int top = layout.RowTop(screenRow);
            DrawIndicator(painter, layout, row, top);
            painter.save();
            // Clipped to the column area so horizontally scrolled cells never paint over the
            // indicator.
            painter.setClipRect(columnArea);
            for (int column = 0; column < columns_.Count(); ++column) {
                const int left = layout.left[size_t(column)];
                const int right = left + layout.width[size_t(column)];
                // Columns scrolled wholly out of view are skipped.
                if (right <= layout.columnsLeft || left >= layout.viewportWidth) continue;
                // The in-place editor covers its cell; the cell is not drawn under it.
                if (editorActive_ && column == col_ && row == EditorRow()) continue;
                try {
                    DrawDataCell(column, row, {left, top, right, top + layout.rowHeight}, focused);
                } catch (...) {
                    // Only the first failure is kept; the remaining cells are still drawn.
                    if (!failure) failure = std::current_exception();
                }
            }
            painter.restore();
        }
    }
    DrawGridLines(painter, layout, rows);
    DrawTitles(painter, layout);
    canvas_.SetPainter(nullptr);
    if (failure) ReportLater(this, failure);
}

void TDBGrid::DrawDataCell(int column, int row, const TRect &rect, bool focused) {
    TColumn *shown = columns_[column];
    // The current cell is the data set's current row in the selected column.
    const bool current = row == linked_->CurrentIndex() && column == col_;
    {
        // The column's font and colour: the grid's own, for every cell afresh.
        *canvas_.Font = *Font;
        canvas_.Brush->Color = color_;
        canvas_.Pen->Color = clBlack;
        // The fields read the drawn row; the current row stays where it is.
        TDataSet::ActiveRecordScope drawnRow(linked_, row);
        TGridDrawState state;
        // The highlight and the focus frame appear only while the grid or its editor has the
        // focus; otherwise the state stays empty.
        if (current && focused) {
            state << gdSelected << gdFocused;
            canvas_.Brush->Color = clHighlight;
            canvas_.Font->Color = clHighlightText;
        }
        DefaultDrawColumnCell(rect, column, shown, state);
        if (OnDrawColumnCell) OnDrawColumnCell(this, rect, column, shown, state);
    }
    if (current && focused) {
        QPainter *painter = canvas_.Painter();
        painter->save();
        // A dotted XOR frame drawn after the handler, one pixel in on the right and bottom so it
        // stays inside the cell.
        painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter->setPen(QPen(Qt::white, 0, Qt::DotLine));
        painter->drawRect(ToQRect(rect).adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

void TDBGrid::DrawIndicator(QPainter &painter, const Layout &layout, int row, int top) {
    const QRect cell(0, top, Layout::kIndicatorWidth, layout.rowHeight);
    painter.fillRect(cell, ColorToQColor(clBtnFace));
    // Only the current row gets a mark; the others show plain button face.
    if (row != linked_->CurrentIndex()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor mark = ColorToQColor(clWindowText);
    const QPointF c = QRectF(cell).center();
    switch (linked_->State()) {
    case TDataSetState::dsEdit: // an I-beam: the row is being edited
        painter.setPen(QPen(mark, 1));
        painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
        painter.drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 2, c.y() - 4));
        painter.drawLine(QPointF(c.x() - 2, c.y() + 4), QPointF(c.x() + 2, c.y() + 4));
        break;
    case TDataSetState::dsInsert: // an asterisk: a new row
        painter.setPen(QPen(mark, 1));
        for (int angle : {0, 60, 120}) {
            painter.save();
            painter.translate(c);
            painter.rotate(angle);
            painter.drawLine(QPointF(0, -3.5), QPointF(0, 3.5));
            painter.restore();
        }
        break;
    default: // a triangle: the current row
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        painter.drawPolygon(QPolygonF(
            {QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 2, c.y()), QPointF(c.x() - 2, c.y() + 4)}));
        break;
    }
    painter.restore();
}

void TDBGrid::DrawGridLines(QPainter &painter, const Layout &layout, int rows) {
    // The line under the last drawn row; with no rows it is the line under the titles.
    const int bottom = layout.RowTop(rows) - Layout::kLine;
    // Horizontal lines end where the columns end, shifted left by the horizontal scroll.
    const int right = layout.columnsLeft + layout.contentWidth - horizontalScrollBar()->value() - 1;
    painter.save();
    painter.setPen(QPen(kLineColor, 0));
    painter.drawLine(Layout::kIndicatorWidth, 0, Layout::kIndicatorWidth, bottom);
    painter.drawLine(0, layout.titleHeight, right, layout.titleHeight);
    // Column lines are clipped to the column area; row lines are drawn after clipping ends, so
    // they also cross the indicator.
    painter.setClipRect(QRect(layout.columnsLeft, 0, layout.viewportWidth, layout.viewportHeight));
    for (size_t i = 0; i < layout.left.size(); ++i) {
        const int x = layout.left[i] + layout.width[i];
        painter.drawLine(x, 0, x, bottom);
    }
    painter.setClipping(false);
    for (int screenRow = 0; screenRow < rows; ++screenRow) {
        const int y = layout.RowTop(screenRow) + layout.rowHeight;
        painter.drawLine(0, y, right, y);
    }
    painter.restore();
}

void TDBGrid::DrawTitles(QPainter &painter, const Layout &layout) {
    *canvas_.Font = *TitleFont;
    canvas_.Brush->Color = clBtnFace;
    canvas_.FillRect({0, 0, Layout::kIndicatorWidth, layout.titleHeight});
    painter.save();
    painter.setClipRect(QRect(layout.columnsLeft, 0, layout.viewportWidth, layout.dataTop));
    for (int column = 0; column < columns_.Count(); ++column) {
        const int left = layout.left[size_t(column)];
        const TRect cell{left, 0, left + layout.width[size_t(column)], layout.titleHeight};
        canvas_.FillRect(cell);
        // Captions sit 2 px in and 2 px down from the cell's corner, clipped to the title row.
        canvas_.TextRect(cell, left + 2, 2, columns_[column]->Title->Caption);
    }
    if (mouseMode_ == MouseMode::Drag && dragTarget_ >= 0) {
        // Where the dragged column will land: before the target, or after it when moving right.
        const size_t t = size_t(dragTarget_);
        // Example: dragging column 1 onto column 3 marks column 3's right edge; dragging it onto
        // column 0 marks one pixel before column 0's left edge. The bar is 3 px wide around that
        // x.
        const int x = dragTarget_ > mouseColumn_ ? layout.left[t] + layout.width[t] : layout.left[t] - 1;
        painter.fillRect(QRect(x - 1, 0, 3, layout.viewportHeight), ColorToQColor(clHighlight));
    }
    painter.restore();
}
