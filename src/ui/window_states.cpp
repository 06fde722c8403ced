// The window's two states: narrowed to width 0 (nothing visible, the tray icon the way
// back) and restored at 680 wide, centred on the primary screen.
#include "app/Unit1.h"
#include "desktop/taskbar_state.h"
#include "desktop/tray_host.h"
#include "forms/screen_fit/screen_fit.h"
#include "sysutils/moments.h"
#include "sysutils/param_str.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int RestoredWidth = 680;

int PrimaryScreenWidth() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

} // namespace

// The restored window, 680 wide, must fit the screen: on a screen too small at its scale the
// whole program is drawn smaller.
void TForm1::FitScaleToTheScreen() {
    FitScaleToScreen(QSize(RestoredWidth, Height()));
}

void TForm1::FormShow(TObject *) {
    // The tray icon was added after the first look: a D-Bus tray counts once it shows the item.
    if (TrayHost) TrayHost->Poll();
    // Without a notification area nothing could bring a narrowed window back.
    if (ParamStr(1) == QLatin1String("1") && TrayHostPresent()) NarrowWindow();
    LogMoment("first-showing");
}

void TForm1::NarrowWindow() {
    if (!TrayHostPresent()) {
        showMinimized(); // to its task-bar button
        return;
    }
    SetWidth(0);
}

void TForm1::RestoreWindow() {
    // Window managers drop the task-bar state of a window that was unmapped; it must be in
    // place before the window is mapped again.
    ApplyTaskbarState(this);
    // Integer division truncates toward zero: a screen narrower than 680 gives a negative left.
    SetLeft((PrimaryScreenWidth() - RestoredWidth) / 2);
    SetWidth(RestoredWidth);
}
