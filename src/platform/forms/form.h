#pragma once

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

// Where a form is placed when it is first shown.
enum TPosition { poDesigned, poDesktopCenter };

// A top-level window. OnCreate fires once construction is complete (AfterConstruction),
// OnShow once, the first time the form is shown, followed by the first placement.
class TForm : public QWidget {
  public:
    explicit TForm(TComponent *Owner);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TPosition Position = poDesigned;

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

    // The first placement of poDesktopCenter: centred on the virtual desktop, never negative.
    static QPoint DesktopCenterPlacement(QSize desktop, QSize window);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    TComponent *owner_;
    bool shownOnce_ = false;
};
