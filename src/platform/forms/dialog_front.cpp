#include "forms/dialog_front.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Once the dialog is shown (its window mapped), raises it and asks for the focus: a window
// manager does not always give the focus to a new window while another one is kept above.
class Fronting : public QObject {
  public:
    explicit Fronting(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            auto *dialog = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->raise();
                dialog->activateWindow();
            });
        }
        return false;
    }
};

} // namespace

void OpenInFront(QWidget *dialog) {
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    new Fronting(dialog);
}
