#include "forms/server_wait_view.h"

#include "db/server/server_wait.h"
#include "forms/form.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Holds back the officer's input to the forms, which would start work of its own while the
// connection is busy with the work in hand.
class InputHold : public QObject {
  public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                return qobject_cast<TForm *>(widget->window()) != nullptr;
            return false;
        default:
            return false;
        }
    }
};

InputHold *hold = nullptr;

void During() {
    if (!hold) {
        hold = new InputHold;
        qApp->installEventFilter(hold);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void After() {
    if (!hold) return;
    qApp->removeEventFilter(hold);
    delete hold;
    hold = nullptr;
    QApplication::restoreOverrideCursor();
    // What was drawn while the rows could not be read is drawn again.
    for (QWidget *window : QApplication::topLevelWidgets())
        for (QWidget *widget : window->findChildren<QWidget *>())
            widget->update();
}

} // namespace

void ShowServerWaits() {
    db_detail::SetServerWaitHooks(During, After);
}
