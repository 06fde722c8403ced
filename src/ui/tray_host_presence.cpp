// On a desktop without a notification area the tray icon cannot be the way back to the
// window. Until one appears the window is an ordinary one with a task-bar button, shown at
// start whatever the argument, and minimised rather than narrowed.
#include "app/Unit1.h"
#include "desktop/taskbar_state.h"
#include "desktop/tray_host.h"
#include "sysutils/moments.h"

#include <QEvent>
#include <QWindow>
#include <functional>

namespace {
const QString ProgramName = QStringLiteral("发票购买预警");

// Runs `then` once, when the window system has the window on screen again.
class OnceExposed : public QObject {
  public:
    OnceExposed(QWindow *window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && then_) {
            watched->removeEventFilter(this);
            const std::function<void()> then = std::move(then_);
            then_ = nullptr;
            deleteLater();
            then();
        }
        return false;
    }

  private:
    std::function<void()> then_;
};
} // namespace

void TForm1::FollowTheTrayHost() {
    if (!TrayHost) TrayHost = new TrayHostWatch([this](bool present) { TrayHostChanged(present); }, this);
    // A button that is always there always shows the program's name.
    if (!TaskbarButtonCanBeHidden()) SetCaption(ProgramName);
    if (!TrayHost->Present()) SetTaskbarButton(true);
}

bool TForm1::TrayHostPresent() const {
    return !TrayHost || TrayHost->Present();
}

void TForm1::TrayHostChanged(bool present) {
    LogMoment(present ? "tray-shows-icon" : "tray-gone");
    const bool putAway = isMinimized() || Width() == 0;
    SetTaskbarButton(!present);
    if (!isVisible()) return; // not shown yet: the first showing does the rest
    if (present && putAway) {
        // From the task bar to the tray: narrowed, as the close cross leaves it. A minimised
        // window is narrowed only once the window manager has it back on screen: narrowed
        // before that, it stays minimised, with no button left to bring it back.
        if (isMinimized()) {
            new OnceExposed(windowHandle(), [this] { NarrowWindow(); });
            showNormal();
        } else {
            NarrowWindow();
        }
    } else if (!present && putAway) {
        // Narrowed with no tray to come back from: to the task bar instead.
        RestoreWindow();
        showMinimized();
    }
}

// A tool window stays off task bars whatever its states say; an ordinary one gets a button,
// which shows the window's title: the program's Chinese name, as the desktop's menu shows it.
void TForm1::SetTaskbarButton(bool shown) {
    const Qt::WindowFlags kind = shown ? Qt::Window : Qt::Tool;
    if ((windowFlags() & Qt::WindowType_Mask) == kind) return;
    if (shown) {
        FormCaption = Caption();
        SetCaption(ProgramName);
    } else if (TaskbarButtonCanBeHidden()) {
        SetCaption(FormCaption);
    }
    const bool wasVisible = isVisible();
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | kind); // hides a shown window
    ApplyTaskbarState(this);                                       // before it is mapped again
    if (wasVisible) show();
}
