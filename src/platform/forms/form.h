#pragma once

#include "forms/graphics.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

// The library's object roots. Every component is a Qt object; ownership follows the
// owner passed at construction (forms are owned by the application object).
using TObject = QObject;
using TComponent = QObject;

using TNotifyEvent = std::function<void(TObject *Sender)>;

// A window message routed through a form's Dispatch (the tray callback uses it).
struct TMessage {
    unsigned Msg = 0;
    quintptr WParam = 0;
    qintptr LParam = 0;
    qintptr Result = 0;
};

namespace FormEnums {
Q_NAMESPACE
// Where a form is placed when it is first shown.
enum TPosition { poDesigned, poDesktopCenter };
Q_ENUM_NS(TPosition)
} // namespace FormEnums
using FormEnums::TPosition;
using enum FormEnums::TPosition;

// A top-level window. OnCreate fires once construction is complete (AfterConstruction),
// OnShow once, the first time the form is shown, followed by the first placement.
// Its published properties are what form data sets (forms/form_reader.h).
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::WindowFlags windowFlags READ windowFlags WRITE setWindowFlags)
    Q_PROPERTY(FormEnums::TPosition Position MEMBER Position)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(int PixelsPerInch MEMBER PixelsPerInch)

  public:
    explicit TForm(TComponent *Owner);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TPosition Position = poDesigned;
    // The density the form data's sizes were made for; its fonts' point sizes are read at it.
    int PixelsPerInch = 96;

    TComponent *Owner() const { return owner_; }

    // Fires OnCreate; called by TApplication::CreateForm after the constructor returned.
    void AfterConstruction();
    // Asks CloseQuery first; then, on the main form, asks the application to terminate, and
    // otherwise hides the form. What CloseQuery throws goes to the caller: the form stays.
    void Close();
    // Whether the form may close; a form saves here what must outlive it.
    virtual bool CloseQuery() { return true; }
    // Message dispatch; forms override it to route their own messages. Unknown ones are ignored.
    virtual void Dispatch(TMessage &Message);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    // Each assignment moves or resizes the window at once; the other edges stay.
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

    // Shows where no control or picture covers the form.
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // The text colour of the form's font, which its controls inherit.
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // The first placement of poDesktopCenter: centred on the virtual desktop, never negative.
    static QPoint DesktopCenterPlacement(QSize desktop, QSize window);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    TComponent *owner_;
    bool shownOnce_ = false;
    TColor color_ = clBtnFace;
    TColor fontColor_ = clWindowText;
};
