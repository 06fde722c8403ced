// The desktop layer in this process's own Qt application, on a real X server
// with a window manager and a tray: task-bar states and tray icons as the
// window manager and the tray see them.
#include "desktop/desktop_shell.h"
#include "desktop/system_tray.h"
#include "desktop/taskbar_state.h"
#include "forms/form.h"
#include "x_session.h"

#include <QApplication>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Set by main once the window manager and the tray are up, and shared by every test in this
// process; it stays null when tests are only listed, skipped on request or no X server is
// available.
XSession *desktop = nullptr;

const QString skipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString skipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");

// A form that keeps the messages dispatched to it.
class RecordingForm : public TForm {
  public:
    RecordingForm() : TForm(nullptr) {}
    // Keeps a copy of each message instead of handling it, so a test can read what the tray
    // delivered, oldest first.
    void Dispatch(TMessage &message) override { messages.push_back(message); }
    std::vector<TMessage> messages;
};

class DesktopLayerOnX : public testing::Test {
  protected:
    // The assertion fails any test that gets past RUVO_NEED_X_SERVER while main left no desktop.
    void SetUp() override {
        RUVO_NEED_X_SERVER();
        ASSERT_TRUE(desktop) << "no desktop came up";
    }

    XWindow Window(QWidget &widget) const { return XWindow(widget.winId()); }

    // Polls the window manager until the window's viewable state equals `viewable`; a window it
    // reports nothing for never counts.
    bool WaitForViewable(QWidget &widget, bool viewable) const {
        return WaitUntil([&] {
            const auto info = desktop->Info(Window(widget));
            return info && info->viewable == viewable;
        });
    }

    // Both states must be present: one alone, e.g. only _NET_WM_STATE_SKIP_TASKBAR, still yields
    // false.
    bool HasSkipStates(QWidget &widget) const {
        const QStringList states = desktop->WmState(Window(widget));
        return states.contains(skipTaskbar) && states.contains(skipPager);
    }

    // An add record for `window`'s icon `id`: the callback message, a plain 32×32 blue icon and a
    // tip, with cbSize 488 in the size field.
    static TNotifyIconData Record(QWidget *window, quint32 id) {
        TNotifyIconData data{};
        data.cbSize = 488;
        data.hWnd = window;
        data.uID = id;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_TRAYNOTIFY;
        QPixmap picture(32, 32);
        picture.fill(Qt::blue);
        data.hIcon = QIcon(picture);
        std::strcpy(data.szTip, "Nelvata");
        return data;
    }
};

// The states are set while the window is still unmapped and must survive the window manager taking
// it over on show.
TEST_F(DesktopLayerOnX, StatesSetBeforeTheFirstMapAreKeptByTheWindowManager) {
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    window.resize(200, 100);
    SetSkipTaskbarStates(&window);
    window.show();
    ASSERT_TRUE(WaitForViewable(window, true));
    EXPECT_TRUE(HasSkipStates(window));
    // The window's own states stay beside ours.
    EXPECT_TRUE(desktop->WmState(Window(window)).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
}

TEST_F(DesktopLayerOnX, StatesAreAskedOfTheWindowManagerForAMappedWindow) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(WaitForViewable(window, true));
    ASSERT_FALSE(HasSkipStates(window));

    // Here the window is already managed, so the states only appear once the window manager has
    // acted on them, hence the wait.
    SetSkipTaskbarStates(&window);
    EXPECT_TRUE(WaitUntil([&] { return HasSkipStates(window); }));
}

// Width 0 unmaps the window and the window manager forgets its states;
// applying them again before the restore brings the window back without an entry.
TEST_F(DesktopLayerOnX, StatesAppliedBeforeARestoreHoldAfterIt) {
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    window.resize(200, 100);
    SetSkipTaskbarStates(&window);
    window.show();
    ASSERT_TRUE(WaitForViewable(window, true));

    // A zero width is what unmaps the window; the wait confirms the window manager saw it go
    // before the states are reapplied.
    window.resize(0, window.height());
    ASSERT_TRUE(WaitForViewable(window, false));
    SetSkipTaskbarStates(&window);
    window.resize(200, window.height());
    ASSERT_TRUE(WaitForViewable(window, true));
    EXPECT_TRUE(HasSkipStates(window));
}

TEST_F(DesktopLayerOnX, PressesOnTheDockedIconReachTheFormAsTheCallback) {
    RecordingForm form;
    TNotifyIconData data = Record(&form, TRAY_ICON_ID);
    Shell_NotifyIcon(NIM_ADD, data);
    // The icon is looked up by this process's pid, because the tray icon belongs to the test
    // process itself.
    const auto icon = desktop->WaitForDockedIcon(QCoreApplication::applicationPid());
    ASSERT_TRUE(icon);

    struct Press {
        int button;
        qintptr mouseMessage;
    };
    // The messages are cleared before each press so that front() is the first message this press
    // produced, with the button's mouse message in LParam.
    for (const Press press : {Press{1, WM_LBUTTONDOWN}, Press{3, WM_RBUTTONDOWN}}) {
        form.messages.clear();
        desktop->Click(icon->Centre(), press.button);
        ASSERT_TRUE(WaitUntil([&] { return !form.messages.empty(); })) << "button " << press.button;
        EXPECT_EQ(form.messages.front().Msg, WM_TRAYNOTIFY);
        EXPECT_EQ(form.messages.front().WParam, TRAY_ICON_ID);
        EXPECT_EQ(form.messages.front().LParam, press.mouseMessage);
    }

    // A delete names the icon only by size, window and id, the same pair the add used.
    TNotifyIconData key{};
    key.cbSize = 488;
    key.hWnd = &form;
    key.uID = TRAY_ICON_ID;
    Shell_NotifyIcon(NIM_DELETE, key);
    EXPECT_TRUE(WaitUntil([&] { return !desktop->DockedIconOf(QCoreApplication::applicationPid()); }));
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest runs first so that the list flag is parsed before deciding whether to start a
    // desktop.
    const bool listing = testing::GTEST_FLAG(list_tests);
    std::unique_ptr<XSession> session;
    if (!listing && !EndToEndSkippedOnRequest() && XSession::Available()) {
        session = std::make_unique<XSession>();
        // A desktop that fails to come up ends the whole run with 1 rather than failing each test.
        if (!session->StartWindowManager() || !session->StartTray()) {
            std::fprintf(stderr, "desktop did not come up: %s\n", qPrintable(session->Error()));
            return 1;
        }
        desktop = session.get();
        // The session's variables, its display among them, are copied into this process so the
        // QApplication below connects to that X server.
        const QProcessEnvironment environment = session->Environment();
        for (const QString &name : environment.keys())
            qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
        // The icon docks by XEmbed in the tray started here, whatever desktop the tests run from.
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"})
            qunsetenv(name);
    } else {
        // Without a desktop Qt still needs a platform; offscreen lets the application be built so
        // tests can be listed or skip.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Built only after the environment is settled, since Qt picks its platform and display when
    // the application is constructed.
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    return result;
}
