#include "forms/window_resize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

// A window mapped again is reparented into a new frame by the window manager. Qt reads
// the position back from the first configure notification, which may come while that
// frame still lies at 0,0, and then believes the window is there: the next move would
// start from 0,0. Once the window is exposed, the geometry the program set is put back.
// The program's own moves and resizes in the meantime are what it wants; those reported
// by the window system are not trusted.
class PlacementOnExpose : public QObject {
  public:
    static inline const QString Name = QStringLiteral("PlacementOnExpose");

    explicit PlacementOnExpose(QWidget *window)
        : QObject(window), window_(window), geometry_(window->geometry()) {
        setObjectName(Name);
        window->installEventFilter(this);
        window->windowHandle()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            !event->spontaneous()) {
            geometry_ = window_->geometry();
        } else if (watched == window_->windowHandle() && event->type() == QEvent::Expose &&
                   window_->windowHandle()->isExposed()) {
            window_->removeEventFilter(this);
            watched->removeEventFilter(this);
            setObjectName(QString()); // a later mapping gets a fresh one
            deleteLater();
            if (window_->geometry() != geometry_) window_->setGeometry(geometry_);
        }
        return false;
    }

  private:
    QWidget *window_;
    QRect geometry_;
};

} // namespace

namespace {
// A tiling compositor (sway) tiles every window to the whole output but a dialog-like one,
// whose least and largest sizes are the same: that one floats at its size.
bool SizeFixedForTheCompositor() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

// Resizes at once, mapping the window again where the form says.
static void PlaceWindow(QWidget *window, QSize size);

void KeepWindowAtItsSize(QWidget *window) {
    if (SizeFixedForTheCompositor() && !window->size().isEmpty()) window->setFixedSize(window->size());
}

void ResizeWindow(QWidget *window, QSize size) {
    if (SizeFixedForTheCompositor()) {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    PlaceWindow(window, size);
    KeepWindowAtItsSize(window);
}

static void PlaceWindow(QWidget *window, QSize size) {
    const bool mapsAgain = window->isVisible() && window->testAttribute(Qt::WA_OutsideWSRange) &&
                           !size.isEmpty() && window->windowHandle();
    if (!mapsAgain) {
        window->resize(size);
        return;
    }
    if (!window->findChild<QObject *>(PlacementOnExpose::Name, Qt::FindDirectChildrenOnly))
        new PlacementOnExpose(window);
    QWindow *handle = window->windowHandle();
    // Mapped with a user time of 0, which tells the window manager not to give it the focus.
    handle->setProperty("_q_showWithoutActivating", true);
    window->resize(size);
    handle->setProperty("_q_showWithoutActivating", QVariant());
}
