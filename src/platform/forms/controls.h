#pragma once

#include "forms/byte_limited_edit.h"
#include "forms/form.h"
#include "forms/icon.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <functional>

// A character as a key-press handler sees it: 13 for Enter, 8 for Backspace. A handler
// that sets it to 0 swallows the key.
using TChar = char16_t;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
// The keys and buttons held during a mouse event.
class TShiftState {
  public:
    TShiftState() = default;
    TShiftState &operator<<(TShiftFlag f) {
        bits_ |= 1u << f;
        return *this;
    }
    bool Contains(TShiftFlag f) const { return bits_ & (1u << f); }
    bool Empty() const { return bits_ == 0; }
    friend bool operator==(TShiftState a, TShiftState b) { return a.bits_ == b.bits_; }

  private:
    unsigned bits_ = 0;
};

using TKeyPressEvent = std::function<void(TObject *Sender, TChar &Key)>;
using TMouseEvent =
    std::function<void(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject *Sender, TShiftState Shift, int X, int Y)>;

// Called by a control about to be hidden: when it or a control inside it holds its form's
// focus, the form takes the focus, so that only that control's exit handler runs and no
// hidden control is left to take the keys.
void ReleaseFocusBeforeHiding(QWidget *control);

// A single-line edit. OnKeyPress sees every typed character (Enter as 13) before the edit
// does; OnExit fires when the focus moves to another control of the form; OnTextTooLong
// when a pasted text was refused for being longer than MaxByteLength.
class TEdit : public TByteLimitedEdit {
  public:
    explicit TEdit(QWidget *parent = nullptr);

    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnTextTooLong;

    QString Text() const { return text(); }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    void setVisible(bool visible) override;

  protected:
    void TextTooLong() override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    // Passes each character through OnKeyPress; returns the characters that remain.
    QString FilterTyped(const QString &typed);
};

// A flat, transparent button drawn over the form's picture: nothing of its own but a thin
// raised frame while the pointer is over it and a sunken one while pressed. Takes no focus.
class TSpeedButton : public QAbstractButton {
  public:
    explicit TSpeedButton(QWidget *parent = nullptr);

    TNotifyEvent OnClick;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

// A push button showing only its glyph; pixels of the glyph's bottom-left colour are
// transparent. A mouse click takes the focus first and is dropped when, after the exit
// handler of the control that had the focus, the button does not hold it.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString Glyph READ GlyphFile WRITE LoadGlyph)

  public:
    explicit TBitBtn(QWidget *parent = nullptr);

    TNotifyEvent OnClick;

    void SetGlyph(const QPixmap &glyph);
    // The glyph from a picture file; one that cannot be read is reported, the button stays.
    QString GlyphFile() const { return glyphFile_; }
    void LoadGlyph(const QString &file);
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    void setVisible(bool visible) override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    QPixmap glyph_;
    QString glyphFile_;
};

enum TAlign { alNone, alClient };

// A picture on the form: drawn at its own size from the top-left corner, never stretched.
// The picture is an image or an icon (an icon is not drawn). A left press captures the
// mouse; a right or middle press does not, so then only events over the image arrive.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Picture READ PictureFile WRITE LoadPicture)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool ClientAligned READ ClientAligned WRITE SetClientAligned)

  public:
    explicit TImage(QWidget *parent = nullptr);

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    TPicture *Picture() { return &picture_; }
    // Call after changing the picture: redraws, and resizes when AutoSize is set.
    void PictureChanged();
    // The picture from a file (an icon or a JPEG picture). One that cannot be read is
    // reported and leaves the image empty: the form works without it.
    QString PictureFile() const { return pictureFile_; }
    void LoadPicture(const QString &file);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    // Align = alClient: the image always fills its parent's client area.
    bool ClientAligned() const { return clientAligned_; }
    void SetClientAligned(bool aligned);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // Whether an event at this point reaches the image: always while a left press holds
    // the capture, otherwise only over the image.
    bool Delivers(QMouseEvent *event) const;

    TPicture picture_;
    QString pictureFile_;
    bool autoSize_ = false;
    bool clientAligned_ = false;
    bool captured_ = false;
};

// A transparent text sized to its text.
class TLabel : public QLabel {
  public:
    explicit TLabel(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
};
