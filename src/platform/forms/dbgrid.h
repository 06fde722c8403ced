#pragma once

#include "db/dataset.h"
#include "db/datasource.h"
#include "forms/canvas.h"
#include "forms/form.h"
#include "forms/graphics.h"

#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <vector>

class TDBGrid;
class TField;
class TInplaceEdit;

enum class TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
// The state a cell is drawn in: gdSelected and gdFocused for the current cell while the
// grid has the focus; gdFixed for title and indicator cells.
class TGridDrawState {
  public:
    TGridDrawState &operator<<(TGridDrawStateItem i) {
        bits_ |= 1u << int(i);
        return *this;
    }
    bool Contains(TGridDrawStateItem i) const { return bits_ & (1u << int(i)); }
    bool Empty() const { return bits_ == 0; }
    friend bool operator==(TGridDrawState, TGridDrawState) = default;

  private:
    unsigned bits_ = 0;
};
inline constexpr TGridDrawStateItem gdSelected = TGridDrawStateItem::gdSelected;
inline constexpr TGridDrawStateItem gdFocused = TGridDrawStateItem::gdFocused;
inline constexpr TGridDrawStateItem gdFixed = TGridDrawStateItem::gdFixed;

class TColumnTitle {
  public:
    QString Caption;
};

// A persistent grid column. It keeps its identity when the operator drags it elsewhere:
// code that cares which field a column shows asks the column, not its position.
// Form data sets its published properties: FieldName, text (the title) and ReadOnly.
class TColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER FieldName)
    Q_PROPERTY(QString text READ TitleCaption WRITE SetTitleCaption)
    Q_PROPERTY(bool ReadOnly MEMBER ReadOnly)

  public:
    explicit TColumn(TDBGrid *grid) : grid_(grid) {}

    QString FieldName; // matched to the data set's fields without regard to case
    TColumnTitle *Title = &title_;
    bool ReadOnly = false; // typing in the column changes nothing

    TField *Field() const; // null while the data set is closed or has no such field
    // Pixels; until set, the larger of the field's display width in "0"s and the title, plus 4.
    int Width() const;
    void SetWidth(int width);
    bool HasOwnWidth() const { return width_ > 0; } // set, rather than worked out from the field
    int Index() const;                              // position among the grid's columns, from 0
    void SetIndex(int index);
    TDBGrid *Grid() const { return grid_; }
    QString TitleCaption() const { return title_.Caption; }
    void SetTitleCaption(const QString &caption);

  private:
    TDBGrid *grid_;
    TColumnTitle title_;
    int width_ = 0;
};

class TDBGridColumns {
  public:
    explicit TDBGridColumns(TDBGrid *grid) : grid_(grid) {}
    TColumn *Add();
    int Count() const { return int(items_.size()); }
    TColumn *Items(int index) const { return items_.at(index).get(); }
    TColumn *operator[](int index) const { return Items(index); }
    int IndexOf(const TColumn *column) const;

  private:
    friend class TColumn;
    void Move(int from, int to);
    TDBGrid *grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
};

using TDrawColumnCellEvent = std::function<void(TObject *Sender, const TRect &Rect, int DataCol,
                                                TColumn *Column, TGridDrawState State)>;

// The data-aware grid: a title row, a record indicator column and the data cells of the
// rows on screen (only those are ever read), a current cell with an in-place editor, and
// navigation that moves the data set's cursor. Behaves with the standard options on:
// editing, titles, indicator, column resize and drag, grid lines, Tab between cells,
// confirmed delete, and a new untouched row cancelled when the grid loses the focus.
class TDBGrid : public QAbstractScrollArea, private TDataSetObserver {
    Q_OBJECT
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ FontData WRITE SetFontData)
    Q_PROPERTY(TColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(QFont TitleFont READ TitleFontData WRITE SetTitleFontData)
    Q_PROPERTY(TColor TitleFontColor READ TitleFontColor WRITE SetTitleFontColor)

  public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource *source);

    TDBGridColumns *Columns = &columns_;
    TFont *Font = &font_;
    TFont *TitleFont = &titleFont_;
    TCanvas *Canvas = &canvas_; // valid while the grid draws

    int SelectedIndex() const { return col_; }
    // Moves to another column as the arrow keys do: editor text written, OnColExit first.
    void SetSelectedIndex(int index);
    TColumn *SelectedColumn() const;
    TField *SelectedField() const;
    bool EditorMode() const;

    bool TabStop() const;
    void SetTabStop(bool tabStop);
    // The form the cell editor puts typed text into for a field (see TByteLimitedEdit).
    void SetInputForm(const QString &fieldName, std::function<void(QString &)> form);

    // The background of the data cells.
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Font and TitleFont as form data gives them: a font and its colour apart.
    QFont FontData() const { return font_.ToQFont(); }
    void SetFontData(const QFont &font);
    TColor FontColor() const { return font_.Color; }
    void SetFontColor(TColor color);
    QFont TitleFontData() const { return titleFont_.ToQFont(); }
    void SetTitleFontData(const QFont &font);
    TColor TitleFontColor() const { return titleFont_.Color; }
    void SetTitleFontColor(TColor color);
    // A new column for form data to fill in.
    Q_INVOKABLE QObject *AddColumn() { return Columns->Add(); }

    TNotifyEvent OnColExit;
    TDrawColumnCellEvent OnDrawColumnCell;
    // A text pasted into the in-place editor was refused: longer than the selected field's Size().
    TNotifyEvent OnEditTextTooLong;
    // After the user has resized or dragged a column by its title.
    TNotifyEvent OnColumnLayoutChanged;

    // Fills the rectangle with the canvas brush and writes the column's display text in
    // the canvas font: 2 px in and 2 px down, right-aligned fields 3 px from the right.
    void DefaultDrawColumnCell(const TRect &Rect, int DataCol, TColumn *Column, TGridDrawState State);

    // Where a data cell lies in the viewport (the cell without its grid lines); an empty
    // rectangle when the cell is not on screen. `row` counts the displayed rows from 0.
    TRect CellRect(int column, int row) const;
    int TopRow() const { return topRow_; }
    int VisibleRowCount() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

  private:
    friend class TColumn;
    friend class TDBGridColumns;
    friend class TInplaceEdit;
    struct Layout;

    // TDataSetObserver
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged() override;
    void StateChanged() override;
    void UpdateData() override;

    TDataSet *DataSet() const;
    TDataSet *LinkedDataSet(); // follows DataSource->DataSet, observing the one it finds
    bool Browsing() const;     // a data set is linked and open

    Layout CurrentLayout() const;
    int DefaultColumnWidth(const TColumn *column) const;
    void ColumnsChanged();
    void ColumnMoved(int from, int to);
    void SyncScrollBars();
    void ScrollToCurrent();
    void ScrollToColumn();

    // Navigation; each may throw, callers run them inside the application's handling.
    void GridKey(QKeyEvent *event);
    bool NavigationKey(QKeyEvent *event);
    void MoveColumn(int index);
    void MoveToRow(int row);
    void PriorRow();
    void NextRow(bool appendAtEnd);
    void TabCell(bool forward);
    void ResetEdit();
    void DeleteRow();
    bool UntouchedNewRow() const;
    void ClickCell(int column, int row);

    // Editing
    bool AllowEditorChange();
    bool CanEditModify();
    void ShowEditor(bool selectAll = true);
    void HideEditor();
    void PlaceEditor();
    void LoadEditorText();
    void BringEditorIntoView();
    void EditorTextTooLong();
    void FocusChanged(QWidget *old, QWidget *now);
    void GridLostFocus();
    bool OwnsFocus() const;
    int EditorRow() const;

    // Drawing
    void DrawTitles(QPainter &painter, const Layout &layout);
    void DrawIndicator(QPainter &painter, const Layout &layout, int row, int top);
    void DrawDataCell(int column, int row, const TRect &rect, bool focused);
    void DrawGridLines(QPainter &painter, const Layout &layout, int rows);

    // Title row: resizing and dragging columns
    void TitlePress(const Layout &layout, QPoint pos);
    void TitleMove(const Layout &layout, QPoint pos);
    void TitleRelease(const Layout &layout, QPoint pos);

    TDataSource *dataSource_ = nullptr;
    TDataSet *linked_ = nullptr;
    TDBGridColumns columns_{this};
    TFont font_;
    TFont titleFont_;
    TColor color_ = clWindow;
    TCanvas canvas_;
    TInplaceEdit *editor_ = nullptr;
    std::vector<std::pair<QString, std::function<void(QString &)>>> inputForms_;
    bool editorActive_ = false;
    bool editorModified_ = false;
    bool inColExit_ = false;
    int col_ = 0;
    int topRow_ = 0;

    enum class MouseMode { None, Resize, DragPending, Drag };
    MouseMode mouseMode_ = MouseMode::None;
    int mouseColumn_ = -1;
    int mouseStartX_ = 0;
    int dragTarget_ = -1;
};
