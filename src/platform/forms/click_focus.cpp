#include "forms/click_focus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class Activator : public QObject {
  public:
    explicit Activator(QWidget *window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == window_ && !window_->isActiveWindow() && !QApplication::activeModalWidget())
            window_->activateWindow();
        return false;
    }

  private:
    QWidget *window_;
};

} // namespace

void ActivateOnClick(QWidget *window) {
    new Activator(window);
}

FocusReturn::FocusReturn() : control_(QApplication::focusWidget()), window_(QApplication::activeWindow()) {
    if (!window_ && control_) window_ = control_->window();
}

FocusReturn::~FocusReturn() {
    // A window narrowed away is left alone: activated now, it would take the focus when it is
    // next restored, which maps it without activating it.
    if (!window_ || !window_->isVisible() || window_->testAttribute(Qt::WA_OutsideWSRange) ||
        QApplication::activeModalWidget())
        return;
    window_->activateWindow();
    if (control_ && control_->isVisible() && control_->window() == window_) control_->setFocus(Qt::OtherFocusReason);
}
