#include "forms/form.h"

#include "db/database.h"
#include "forms/application.h"
#include "forms/click_focus.h"
#include "forms/events.h"
#include "forms/window_resize.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

TForm::TForm(TComponent *Owner) : QWidget(nullptr), owner_(Owner) { ActivateOnClick(this); }

TForm::~TForm() = default;

void TForm::AfterConstruction() { FireEvent(OnCreate, static_cast<TObject *>(this)); }

void TForm::Close()
{
    // Closing the main form while a server answer is awaited ends the program once the wait
    // is over (within seconds, the end being requested): its CloseQuery runs then.
    if (RegisterBusy() && Application && Application->MainForm() == this) {
        Application->RequestEnd();
        return;
    }
    if (!CloseQuery()) return;
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        hide();
}

void TForm::Dispatch(TMessage &) {}

void TForm::SetColor(TColor color)
{
    color_ = color;
    QPalette own = palette();
    own.setColor(QPalette::Window, ColorToQColor(color));
    setPalette(own);
}

void TForm::SetFontColor(TColor color)
{
    fontColor_ = color;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, ColorToQColor(color));
    own.setColor(QPalette::Text, ColorToQColor(color));
    setPalette(own);
}

void TForm::SetLeft(int left) { move(left, y()); }
void TForm::SetTop(int top) { move(x(), top); }
void TForm::SetWidth(int width) { ResizeWindow(this, QSize(width, height())); }
void TForm::SetHeight(int height) { ResizeWindow(this, QSize(width(), height)); }

QPoint TForm::DesktopCenterPlacement(QSize desktop, QSize window)
{
    // Integer division truncates toward zero, as the placement always did.
    return {std::max(0, (desktop.width() - window.width()) / 2),
            std::max(0, (desktop.height() - window.height()) / 2)};
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || shownOnce_) return;
    shownOnce_ = true;
    KeepWindowAtItsSize(this); // the show event comes before the window is mapped
    FireEvent(OnShow, static_cast<TObject *>(this));
    if (Position == poDesktopCenter) {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen) move(DesktopCenterPlacement(screen->virtualSize(), size()));
    }
}

void TForm::closeEvent(QCloseEvent *event)
{
    // A close request from the window system is handled as Close(): on the main form it
    // ends the application rather than hiding the window.
    event->ignore();
    Close();
}
