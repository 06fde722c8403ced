/*
 * Implements the data-aware grid. It holds a column list that notifies the grid on every change,
 * takes observer callbacks from the linked data set, keeps the scroll bars in step, and runs an
 * in-place line editor over the current cell. The grid links to its source's data set lazily
 * through LinkedDataSet. Data-set notifications reload the editor from the field unless the user
 * has typing pending (editorModified_), which UpdateData writes to the selected field. Geometry is
 * rebuilt from fonts, column widths and scroll positions on each call, never cached.
 */
#include "forms/dbgrid.h"

#include "db/field.h"
#include "forms/dbgrid_editor.h"
#include "forms/dbgrid_layout.h"
#include "forms/events.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>

// --- columns

TField *TColumn::Field() const {
    TDataSet *ds = grid_->DataSet();
    // Resolved by name on each call: null while no data set is linked or it is inactive, otherwise
    // whatever FindField gives for FieldName.
    return ds && ds->Active() ? ds->FindField(FieldName) : nullptr;
}

int TColumn::Width() const {
    // A width_ of 0 or less means none was set, so the width follows the fonts and the field.
    return width_ > 0 ? width_ : grid_->DefaultColumnWidth(this);
}

void TColumn::SetWidth(int width) {
    // Kept at least 1, so a width once set is never taken for an unset one.
    width_ = qMax(1, width);
    grid_->ColumnsChanged();
}

void TColumn::SetTitleCaption(const QString &caption) {
    title_.Caption = caption;
    grid_->ColumnsChanged();
}

int TColumn::Index() const {
    // Gives -1 when the column is not in this grid's list.
    return grid_->columns_.IndexOf(this);
}

void TColumn::SetIndex(int index) {
    grid_->columns_.Move(Index(), index);
}

TColumn *TDBGridColumns::Add() {
    items_.push_back(std::make_unique<TColumn>(grid_));
    grid_->ColumnsChanged();
    return items_.back().get();
}

int TDBGridColumns::IndexOf(const TColumn *column) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column) return int(i);
    return -1;
}

void TDBGridColumns::Move(int from, int to) {
    // The target is clamped first: with 3 columns, Move(0, 7) moves to index 2. A move that ends
    // where it started notifies no one.
    to = std::clamp(to, 0, Count() - 1);
    if (from < 0 || from >= Count() || from == to) return;
    auto moving = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    // Columns between the two places shift by one: moving 0 to 2 in [A,B,C] gives [B,C,A].
    items_.insert(items_.begin() + to, std::move(moving));
    grid_->ColumnMoved(from, to);
}

// --- the grid

TDBGrid::TDBGrid(QWidget *parent) : QAbstractScrollArea(parent) {
    editor_ = new TInplaceEdit(this, viewport());
    // Only user edits (textEdited, not textChanged) mark the editor modified, so the program's own
    // SetText leaves the flag clear.
    connect(editor_, &QLineEdit::textEdited, this, [this] { editorModified_ = true; });
    // Watched application-wide because the focus may sit on the editor, a child, rather than on
    // the grid.
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::FocusChanged);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The vertical value counts rows, not pixels; topRow_ is read from it.
    verticalScrollBar()->setSingleStep(1);
}

TDBGrid::~TDBGrid() {
    // Unregisters so the data set no longer calls into this grid.
    if (linked_) linked_->RemoveObserver(this);
}

void TDBGrid::SetDataSource(TDataSource *source) {
    dataSource_ = source;
    LinkedDataSet();
}

TDataSet *TDBGrid::DataSet() const {
    return dataSource_ ? dataSource_->DataSet : nullptr;
}

// Called at many entry points so that a data source whose DataSet was reassigned is picked up
// before use; on a change the observer registration moves and the whole view is refreshed.
TDataSet *TDBGrid::LinkedDataSet() {
    TDataSet *wanted = DataSet();
    if (wanted != linked_) {
        if (linked_) linked_->RemoveObserver(this);
        linked_ = wanted;
        if (linked_) linked_->AddObserver(this);
        DataSetChanged();
    }
    return linked_;
}

bool TDBGrid::Browsing() const {
    return linked_ && linked_->Active();
}

TColumn *TDBGrid::SelectedColumn() const {
    return col_ < columns_.Count() ? columns_[col_] : nullptr;
}

TField *TDBGrid::SelectedField() const {
    TColumn *column = SelectedColumn();
    return column ? column->Field() : nullptr;
}

void TDBGrid::SetSelectedIndex(int index) {
    LinkedDataSet();
    MoveColumn(index);
}

bool TDBGrid::EditorMode() const {
    return editorActive_;
}

bool TDBGrid::TabStop() const {
    // StrongFocus stands for a tab stop; ClickFocus still lets a click focus the grid while Tab
    // skips it.
    return focusPolicy() == Qt::StrongFocus;
}

void TDBGrid::SetTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void TDBGrid::SetColor(TColor color) {
    color_ = color;
    viewport()->update();
}

namespace {
// A form-data font onto a control's font; its colour is set apart.
void AssignFont(TFont &to, const QFont &from) {
    to.Name = from.family();
    // A font given in points has no pixel size, so QFontInfo supplies the resolved one; 12 pixels
    // become Height -12.
    to.Height = -(from.pixelSize() > 0 ? from.pixelSize() : QFontInfo(from).pixelSize());
}
} // namespace

void TDBGrid::SetFontData(const QFont &font) {
    AssignFont(font_, font);
    // The font sets row heights and default column widths, so the layout is redone; a colour
    // change only repaints.
    ColumnsChanged();
}

void TDBGrid::SetFontColor(TColor color) {
    font_.Color = color;
    viewport()->update();
}

void TDBGrid::SetTitleFontData(const QFont &font) {
    AssignFont(titleFont_, font);
    ColumnsChanged();
}

void TDBGrid::SetTitleFontColor(TColor color) {
    titleFont_.Color = color;
    viewport()->update();
}

// --- what the data set tells

void TDBGrid::DataSetChanged() {
    if (!Browsing()) {
        editorModified_ = false;
        HideEditor();
    } else if (!editorModified_) {
        LoadEditorText();
    }
    // Scroll bars go first: ScrollToCurrent and PlaceEditor read their ranges and topRow_.
    SyncScrollBars();
    ScrollToCurrent();
    PlaceEditor();
    viewport()->update();
}

void TDBGrid::DataSetScrolled() {
    // A move writes the editor first (UpdateData); text still pending here belonged to a
    // new row that was cancelled.
    editorModified_ = false;
    LoadEditorText();
    ScrollToCurrent();
    PlaceEditor();
    viewport()->update();
}

void TDBGrid::RecordChanged() {
    // Pending typing is kept rather than overwritten by the record's new values.
    if (!editorModified_) LoadEditorText();
    viewport()->update();
}

void TDBGrid::StateChanged() {
    // Back to browse with text pending: the row's edit was cancelled, and the text with it.
    if (editorModified_ && linked_ && linked_->State() == TDataSetState::dsBrowse) {
        editorModified_ = false;
        LoadEditorText();
    }
    viewport()->update();
}

void TDBGrid::UpdateData() {
    if (!editorModified_) return;
    // The text goes through the field's SetEditText; the reload then shows it as the field now
    // holds it.
    if (TField *field = SelectedField()) field->SetEditText(editor_->text());
    editorModified_ = false;
    LoadEditorText();
}

// --- geometry

TDBGrid::Layout TDBGrid::CurrentLayout() const {
    Layout layout;
    // A line height of 16 gives rows of 19 and a title of 20, with the data starting one grid line
    // below the title.
    layout.rowHeight = QFontMetrics(Font->ToQFont()).height() + 3;
    layout.titleHeight = QFontMetrics(TitleFont->ToQFont()).height() + 4;
    layout.dataTop = layout.titleHeight + Layout::kLine;
    layout.columnsLeft = Layout::kIndicatorWidth + Layout::kLine;
    layout.viewportWidth = viewport()->width();
    layout.viewportHeight = viewport()->height();
    // Lefts are in viewport coordinates, shifted by the horizontal scroll, so a column scrolled
    // off has a negative left.
    int x = layout.columnsLeft - horizontalScrollBar()->value();
    for (int i = 0; i < columns_.Count(); ++i) {
        const int width = columns_[i]->Width();
        layout.left.push_back(x);
        layout.width.push_back(width);
        x += width + Layout::kLine;
        // Each column is followed by one grid line; contentWidth is unshifted.
        layout.contentWidth += width + Layout::kLine;
    }
    return layout;
}

int TDBGrid::DefaultColumnWidth(const TColumn *column) const {
    const int title = QFontMetrics(TitleFont->ToQFont()).horizontalAdvance(column->Title->Caption) + 4;
    const TField *field = column->Field();
    if (!field) return qMax(64, title);
    const int zero = QFontMetrics(Font->ToQFont()).horizontalAdvance(QLatin1Char('0'));
    // DisplayWidth characters of '0' plus 4: 10 characters of 7 pixels give 74, or the title width
    // when wider.
    return qMax(field->DisplayWidth() * zero + 4, title);
}

int TDBGrid::VisibleRowCount() const {
    return CurrentLayout().FullRows();
}

TRect TDBGrid::CellRect(int column, int row) const {
    const Layout layout = CurrentLayout();
    // row counts data-set rows; the screen row is relative to the first row shown.
    const int screenRow = row - topRow_;
    if (column < 0 || column >= columns_.Count() || screenRow < 0 || screenRow >= layout.FullRows())
        return {};
    const int left = layout.left[size_t(column)];
    const int right = left + layout.width[size_t(column)];
    // A column wholly under the indicator or past the right edge gives an empty rect; a partly
    // shown one gives its full, unclipped rect.
    if (right <= layout.columnsLeft || left >= layout.viewportWidth) return {};
    const int top = layout.RowTop(screenRow);
    return {left, top, right, top + layout.rowHeight};
}

void TDBGrid::ColumnsChanged() {
    SyncScrollBars();
    PlaceEditor();
    viewport()->update();
}

void TDBGrid::ColumnMoved(int from, int to) {
    // The current column stays the same column wherever it goes.
    if (col_ == from)
        col_ = to;
    else if (from < col_ && to >= col_)
        --col_;
    else if (from > col_ && to <= col_)
        ++col_;
    ColumnsChanged();
}

void TDBGrid::SyncScrollBars() {
    const Layout layout = CurrentLayout();
    const int rows = Browsing() ? linked_->DisplayRowCount() : 0;
    const int visible = layout.FullRows();
    verticalScrollBar()->setPageStep(visible);
    // 50 rows with 10 visible give a range of 0 to 40, so the last page is full.
    verticalScrollBar()->setRange(0, qMax(0, rows - visible));
    const int area = qMax(0, layout.viewportWidth - layout.columnsLeft);
    horizontalScrollBar()->setPageStep(qMax(1, area));
    horizontalScrollBar()->setSingleStep(16);
    // Horizontal scrolling is in pixels over the area right of the indicator.
    horizontalScrollBar()->setRange(0, qMax(0, layout.contentWidth - area));
    // Re-read because setRange may have clamped the value.
    topRow_ = verticalScrollBar()->value();
}

void TDBGrid::ScrollToCurrent() {
    if (!Browsing()) return;
    SyncScrollBars();
    const int current = linked_->CurrentIndex();
    if (current < 0) return;
    const int visible = VisibleRowCount();
    int top = topRow_;
    if (current < top)
        top = current;
    else if (current >= top + visible)
        top = current - visible + 1;
    verticalScrollBar()->setValue(top);
}

void TDBGrid::ScrollToColumn() {
    const Layout layout = CurrentLayout();
    if (col_ >= int(layout.left.size())) return;
    const int left = layout.left[size_t(col_)];
    const int right = left + layout.width[size_t(col_)];
    QScrollBar *bar = horizontalScrollBar();
    // A column cut on the left scrolls back by the overlap; one cut on the right scrolls forward,
    // but never past its own left edge, so a column wider than the view shows its start: left 300,
    // right 500, viewport 400 and columnsLeft 20 scroll by min(100, 280) = 100.
    if (left < layout.columnsLeft)
        bar->setValue(bar->value() - (layout.columnsLeft - left));
    else if (right > layout.viewportWidth)
        bar->setValue(bar->value() + qMin(right - layout.viewportWidth, left - layout.columnsLeft));
}

// All drawing derives from the scroll values, so the offsets are ignored and the viewport
// repainted.
void TDBGrid::scrollContentsBy(int, int) {
    topRow_ = verticalScrollBar()->value();
    PlaceEditor();
    viewport()->update();
}

void TDBGrid::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBars();
    PlaceEditor();
}

void TDBGrid::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    LinkedDataSet();
    SyncScrollBars();
}

// --- the in-place editor

int TDBGrid::EditorRow() const {
    // A current index below 0, no current row, places the editor on row 0.
    return Browsing() ? qMax(0, linked_->CurrentIndex()) : 0;
}

bool TDBGrid::CanEditModify() {
    TDataSet *ds = LinkedDataSet();
    TColumn *column = SelectedColumn();
    if (!ds || !ds->Active() || !column || column->ReadOnly) return false;
    TField *field = column->Field();
    if (!field || field->ReadOnly || !ds->CanModify()) return false;
    // A browsing data set goes into edit here as a side effect when AutoEdit is on; otherwise
    // editing is refused.
    if (ds->State() == TDataSetState::dsBrowse) {
        if (!dataSource_->AutoEdit) return false;
        ds->Edit();
    }
    return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
}

bool TDBGrid::AllowEditorChange() {
    bool allowed = false;
    RunGuarded([&] { allowed = CanEditModify(); });
    return allowed;
}

void TDBGrid::ShowEditor(bool selectAll) {
    if (!Browsing() || !SelectedColumn()) return;
    // The text is loaded only when the editor first opens, so reopening keeps pending typing.
    if (!editorActive_) {
        editorActive_ = true;
        LoadEditorText();
    }
    // The cursor goes to the end, dropping the selection LoadEditorText made.
    if (!selectAll) editor_->end(false);
    editor_->setFont(Font->ToQFont());
    BringEditorIntoView();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
}

void TDBGrid::HideEditor() {
    if (!editorActive_) return;
    editorActive_ = false;
    editorModified_ = false;
    // The grid takes the focus before the editor hides; otherwise it would pass to another control
    // and FocusChanged would treat that as leaving the grid.
    if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor_->hide();
    viewport()->update();
}

void TDBGrid::PlaceEditor() {
    if (!editorActive_) return;
    const TRect cell = CellRect(col_, EditorRow());
    if (cell.Right <= cell.Left) {
        // Scrolled off: keep the editor (and its focus) out of sight rather than hidden.
        editor_->setGeometry(-editor_->width() - 10, -editor_->height() - 10, editor_->width(),
                             editor_->height());
        return;
    }
    editor_->setGeometry(cell.Left, cell.Top, cell.Right - cell.Left, cell.Bottom - cell.Top);
}

void TDBGrid::SetInputForm(const QString &fieldName, std::function<void(QString &)> form) {
    // Names match case-insensitively; a second form for the same name replaces the first.
    for (auto &[name, known] : inputForms_)
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0) {
            known = std::move(form);
            return;
        }
    inputForms_.emplace_back(fieldName, std::move(form));
}

void TDBGrid::LoadEditorText() {
    if (!editorActive_) return;
    const TField *field = SelectedField();
    // The byte limit follows the field's Size; with no field 0 turns the limit off.
    editor_->SetMaxByteLength(field ? field->Size() : 0);
    editor_->SetInputForm({});
    for (const auto &[name, form] : inputForms_)
        if (field && field->FieldName().compare(name, Qt::CaseInsensitive) == 0) editor_->SetInputForm(form);
    // SetText bypasses both the byte limit and the input form.
    editor_->SetText(field ? field->AsString() : QString());
    editor_->selectAll();
    editorModified_ = false;
}

void TDBGrid::BringEditorIntoView() {
    if (!editorActive_) return;
    // Rows first, then columns, then the editor is set on the resulting cell.
    ScrollToCurrent();
    ScrollToColumn();
    PlaceEditor();
}

void TDBGrid::EditorTextTooLong() {
    FireEvent(OnEditTextTooLong, static_cast<TObject *>(this));
}

// --- focus

bool TDBGrid::OwnsFocus() const {
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool TDBGrid::focusNextPrevChild(bool) {
    return false; // Tab and Shift+Tab move between cells
}

void TDBGrid::FocusChanged(QWidget *old, QWidget *now) {
    const bool wasOurs = old && (old == this || isAncestorOf(old));
    const bool isOurs = now && (now == this || isAncestorOf(now));
    // Only entering or leaving the grid matters; moves between the grid and its editor are
    // ignored.
    if (wasOurs == isOurs) return;
    viewport()->update();
    // Only a move to another control of this window leaves the grid; a message box or
    // another window taking the focus for a while does not.
    if (wasOurs && now && now->window() == window()) GridLostFocus();
}

void TDBGrid::GridLostFocus() {
    RunGuarded([this] {
        if (Browsing()) {
            // A new row the user never touched is cancelled; otherwise pending typing goes to the
            // field before the editor hides.
            if (UntouchedNewRow())
                linked_->Cancel();
            else
                UpdateData();
        }
        HideEditor();
    });
}
