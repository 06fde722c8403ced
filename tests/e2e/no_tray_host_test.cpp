// A desktop without a notification area: the window must stay reachable through its
// task-bar button until a tray appears, and then the tray takes over.
#include "desktop_test.h"
#include "window_places.h"

namespace {

const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString kHidden = QStringLiteral("_NET_WM_STATE_HIDDEN"); // minimised
// A tool window, which task bars leave out.
const QString kToolWindow = QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY");

} // namespace

class NoTrayHost : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteRows({});
    }

    bool HasTaskbarButton(XWindow window) const {
        return !session->WmState(window).contains(kSkipTaskbar) &&
               !session->Atoms(window, QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(kToolWindow);
    }

    // The title a task bar shows for the window.
    QString Title(XWindow window) const {
        const QString line =
            session->Tool(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_NAME")});
        const qsizetype quote = line.indexOf(QLatin1Char('"'));
        return quote < 0 ? QString() : line.mid(quote + 1).section(QLatin1Char('"'), 0, 0);
    }
};

TEST_F(NoTrayHost, OneStartsShownTheCrossMinimisesAndATrayLaterTakesOver) {
    const auto ruvo = Start({QStringLiteral("1")});
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window) << ruvo->Output().toStdString();
    const auto geometry = WaitForMapped(*window);
    ASSERT_TRUE(geometry) << "\"1\" hid the window on a desktop with no tray";
    EXPECT_EQ(geometry->size(), kDesignedSize);
    EXPECT_TRUE(HasTaskbarButton(*window)) << session->WmState(*window).join(' ').toStdString();
    EXPECT_EQ(Title(*window), QStringLiteral("发票购买预警")) << "the task-bar button's title";

    // The close cross minimises to the task-bar button.
    session->Click(geometry->topLeft() + kCloseCross);
    EXPECT_TRUE(WaitUntil([&] { return session->WmState(*window).contains(kHidden); }))
        << "not minimised: " << session->WmState(*window).join(' ').toStdString();
    EXPECT_TRUE(HasTaskbarButton(*window));

    // A tray appears: the icon docks, and the window, still put away, is narrowed now.
    StartTray();
    const auto icon = ruvo->WaitForTrayIcon();
    ASSERT_TRUE(icon) << "no icon docked once the tray appeared";
    EXPECT_TRUE(WaitUntil([&] {
        const auto info = session->Info(*window);
        return info && !info->viewable && !session->WmState(*window).contains(kHidden);
    })) << "not narrowed once the tray appeared: "
        << session->WmState(*window).join(' ').toStdString();

    // The tray's way back: a left press on the icon, 680 wide.
    session->Click(icon->Centre(), 1);
    const auto restored = WaitForMapped(*window);
    ASSERT_TRUE(restored) << "the icon did not bring the window back";
    EXPECT_EQ(restored->width(), 680);
    EXPECT_TRUE(WaitUntil([&] { return session->WmState(*window).contains(kSkipTaskbar); }));
    EXPECT_FALSE(HasTaskbarButton(*window));
    EXPECT_FALSE(session->WmState(*window).contains(kHidden));
}

TEST_F(NoTrayHost, WithATrayFromTheStartOneStartsInTheTrayWithNoTaskbarButton) {
    StartTray();
    const auto ruvo = Start({QStringLiteral("1")});
    ASSERT_TRUE(ruvo->WaitForTrayIcon()) << ruvo->Output().toStdString();
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(session->Info(*window)->viewable);
    EXPECT_FALSE(HasTaskbarButton(*window));
}
