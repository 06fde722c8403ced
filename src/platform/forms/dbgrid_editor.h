#pragma once

#include "forms/byte_limited_edit.h"

class TDBGrid;

// The grid's in-place editor. Keys that navigate leave it for the grid; keys that change
// the text first ask the grid whether the row may be edited (which starts the edit). It
// holds no more than its column's width. Every key first brings the edited cell into view.
// The middle button's paste of the selection asks the grid like a key that changes the text.
class TInplaceEdit : public TByteLimitedEdit {
  public:
    explicit TInplaceEdit(TDBGrid *grid, QWidget *parent);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void TextTooLong() override;

  private:
    bool BelongsToGrid(const QKeyEvent *event) const;
    static bool ChangesText(const QKeyEvent *event);
    bool AtLeftSide() const;
    bool AtRightSide() const;

    TDBGrid *grid_;
};
