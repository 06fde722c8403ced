/*
 * Checks ShellRecorder, which, while it lives, captures Shell_NotifyIcon and ApplyTaskbarState
 * calls in order into its calls list instead of letting them reach SystemTray. Built with true, it
 * also hands each call on to what lies beneath it, here an outer recorder.
 */
#include "desktop/shell_recorder.h"
#include "desktop/system_tray.h"
#include "desktop/taskbar_state.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Only the key fields are set: the window and the tray identifier.
TNotifyIconData Key(QWidget *window) {
    TNotifyIconData data{};
    data.cbSize = 488;
    data.hWnd = window;
    data.uID = TRAY_ICON_ID;
    return data;
}

TEST(ShellRecorder, KeepsTheCallsInOrderAndKeepsThemFromTheDesktop) {
    QWidget window;
    TNotifyIconData key = Key(&window);
    {
        ShellRecorder recorder;
        Shell_NotifyIcon(NIM_DELETE, key);
        Shell_NotifyIcon(NIM_ADD, key);
        ApplyTaskbarState(&window);
        ASSERT_EQ(recorder.calls.size(), 3u);
        EXPECT_EQ(recorder.calls[0].kind, ShellCall::Kind::DeleteIcon);
        EXPECT_EQ(recorder.calls[1].kind, ShellCall::Kind::AddIcon);
        EXPECT_EQ(recorder.calls[2].kind, ShellCall::Kind::TaskbarState);
        EXPECT_EQ(recorder.calls[1].data.uID, TRAY_ICON_ID);
        for (const ShellCall &call : recorder.calls)
            EXPECT_EQ(call.window, &window);
        // The add was only recorded, so the tray holds no icon for this key.
        EXPECT_EQ(SystemTray::Instance().Find(&window, TRAY_ICON_ID), nullptr);
    }
    // Once the recorder is gone, the calls reach the desktop again.
    Shell_NotifyIcon(NIM_ADD, key);
    EXPECT_NE(SystemTray::Instance().Find(&window, TRAY_ICON_ID), nullptr);
    Shell_NotifyIcon(NIM_DELETE, key);
    EXPECT_EQ(SystemTray::Instance().Find(&window, TRAY_ICON_ID), nullptr);
}

TEST(ShellRecorder, PassingThroughRecordsAndReachesTheShellBeneath) {
    QWidget window;
    TNotifyIconData key = Key(&window);
    ShellRecorder outer;
    {
        ShellRecorder inner(true);
        Shell_NotifyIcon(NIM_ADD, key);
        EXPECT_EQ(inner.Count(ShellCall::Kind::AddIcon), 1);
    }
    Shell_NotifyIcon(NIM_DELETE, key);
    // The add came through the inner recorder. The delete, made after the inner recorder was gone,
    // reached the outer one directly.
    EXPECT_EQ(outer.Count(ShellCall::Kind::AddIcon), 1);
    EXPECT_EQ(outer.Count(ShellCall::Kind::DeleteIcon), 1);
}

} // namespace
