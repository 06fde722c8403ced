/*
 * Runs the program on a private desktop and checks its window and tray icon from outside: where
 * and at what size the window maps, that its background is drawn unscaled, that the icon docks
 * even when the tray comes up later, that a left press brings back a window started hidden, that
 * the window stays off the taskbar and pager, and that the tray menu's last item ends the program.
 * Each test writes two recent purchases first; StartWithTray then waits for both the icon and the
 * window, and only then does a test click or measure.
 */
#include "desktop_test.h"
#include "window_places.h"

#include <QImage>

namespace {

// Width expected of a window brought back from the tray. It differs from kDesignedSize's 678, so
// the restore test centres x on this width while y still follows the designed height.
constexpr int restoredWidth = 680;
// Atoms compared by exact text with what session->WmState reports for the window.
const QString skipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString skipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");

// Enterprises bought recently: the start-up level is grey.
std::vector<RegisterRow> RecentPurchases() {
    // Purchases three and twenty days back keep both rows recent.
    const qint64 today = TodayDayNumber();
    return {
        {QStringLiteral("110101000000001"), QStringLiteral("京华商贸有限公司"), QStringLiteral("张三"),
         std::nullopt, today - 3, 3, QStringLiteral("李四")},
        {QStringLiteral("110101000000002"), QStringLiteral("东方机械厂"), QStringLiteral("王五"),
         std::nullopt, today - 20, 20, QStringLiteral("李四")},
    };
}

// Mean difference per channel between a part of the screen and the same part of the picture.
double MeanDifference(const QImage &screen, const QImage &picture, QRect part) {
    // Sums absolute red, green and blue differences over part's inclusive bounds, so both images
    // must cover part.
    double sum = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb a = screen.pixel(x, y), b = picture.pixel(x, y);
            sum +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Divides by three channels times the pixel count: a 10x10 part whose pixels each differ by 6
    // in red alone gives 600 / 300 = 2.
    return sum / (3.0 * part.width() * part.height());
}

} // namespace

// The register is written in each SetUp, while the tray is started per test, so one test can start
// the program before any tray exists.
class WindowAndTray : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Rows are written only when the base set-up neither skipped the test nor failed fatally,
        // so a missing desktop ends the test before any file work.
        if (IsSkipped() || HasFatalFailure()) return;
        WriteRows(RecentPurchases());
    }

    // The program started with the tray up, once its icon has docked and its window exists.
    struct Started {
        std::unique_ptr<RuvoInstance> ruvo;
        DockedIcon icon;
        XWindow window = 0;
    };
    // The tray comes up before the program so the icon can dock at once. On a timeout the EXPECT
    // records why, and the fields fall back to an empty icon and window 0, which each test's
    // ASSERT then rejects.
    Started StartWithTray(const QStringList &arguments = {}) {
        StartTray();
        Started started{Start(arguments), {}, 0};
        const auto icon = started.ruvo->WaitForTrayIcon();
        const auto window = started.ruvo->WaitForWindow();
        EXPECT_TRUE(icon && window) << "no icon or window: " << started.ruvo->Output().toStdString();
        started.icon = icon.value_or(DockedIcon{});
        started.window = window.value_or(0);
        return started;
    }

    // Integer division: a 678-wide window on a 1280-wide screen starts at x (1280 - 678) / 2 =
    // 301.
    QPoint CentredOnScreen(QSize size) const {
        return {(session->Screen().width() - size.width()) / 2,
                (session->Screen().height() - size.height()) / 2};
    }
};

TEST_F(WindowAndTray, WindowIsMappedCentredWithTheBackgroundAtItsOwnSize) {
    const Started started = StartWithTray();
    ASSERT_TRUE(started.window);
    const auto geometry = WaitForMapped(started.window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->topLeft(), CentredOnScreen(kDesignedSize));
    EXPECT_EQ(geometry->size(), kDesignedSize);

    const QImage shot(session->Screenshot(ArtifactName(QStringLiteral("window")), *geometry));
    ASSERT_EQ(shot.size(), kDesignedSize);
    // RUVO_SOURCE_DIR is pasted into the literal at compile time, so the reference is the picture
    // in the source tree.
    const QImage background(QStringLiteral(RUVO_SOURCE_DIR "/resources/background.jpg"));
    ASSERT_FALSE(background.isNull());
    // Parts no control covers: the title band above the mode buttons and the
    // graphic left of the support lines. A stretched or shifted picture differs.
    for (const QRect part : {QRect(0, 0, 615, 44), QRect(0, 520, 90, 61)})
        EXPECT_LT(MeanDifference(shot, background, part), 4.0) << "part at " << part.x() << "," << part.y();
}

TEST_F(WindowAndTray, TrayIconDocksWhenTheTrayAppearsAfterTheProgram) {
    const auto ruvo = Start();
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window && WaitForMapped(*window));
    // With no tray nothing can dock, so the window must appear on its own and the icon must dock
    // later, without a restart.
    EXPECT_FALSE(session->DockedIconOf(ruvo->Pid()));

    StartTray();
    const auto icon = ruvo->WaitForTrayIcon();
    ASSERT_TRUE(icon) << "no icon docked once the tray appeared";
    // The box is widened by 40 pixels on each side and 4 above and below, so the artifact shows
    // the icon within its panel.
    session->Screenshot(ArtifactName(QStringLiteral("tray")), icon->geometry.adjusted(-40, -4, 40, 4));
}

TEST_F(WindowAndTray, StartedWithOneTheWindowComesBackOnALeftPressOnTheIcon) {
    // Started with the argument 1, the window exists but is not viewable until the icon is
    // pressed.
    const Started started = StartWithTray({QStringLiteral("1")});
    ASSERT_TRUE(started.window && started.icon.window);
    const auto hidden = session->Info(started.window);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->viewable);

    // Button 1 is the left press. Click moves the pointer to the icon's centre first.
    session->Click(started.icon.Centre(), 1);
    const auto geometry = WaitForMapped(started.window);
    ASSERT_TRUE(geometry) << "a left press on the tray icon did not bring the window back";
    EXPECT_EQ(geometry->width(), restoredWidth);
    EXPECT_EQ(geometry->x(), (session->Screen().width() - restoredWidth) / 2);
    EXPECT_EQ(geometry->y(), CentredOnScreen(kDesignedSize).y());
    session->Screenshot(ArtifactName(QStringLiteral("restored")));
}

TEST_F(WindowAndTray, NoTaskbarEntryBeforeOrAfterNarrowingAndRestoring) {
    const Started started = StartWithTray();
    const XWindow window = started.window;
    ASSERT_TRUE(window && started.icon.window);
    const auto geometry = WaitForMapped(window);
    ASSERT_TRUE(geometry);
    // Both atoms are checked once before a narrow and restore and again after it. After the
    // restore the check waits for skipTaskbar, because the state is read from outside and may come
    // later than the map.
    EXPECT_TRUE(session->WmState(window).contains(skipTaskbar));
    EXPECT_TRUE(session->WmState(window).contains(skipPager));

    // The close cross narrows the window; the tray icon restores it.
    session->Click(geometry->topLeft() + QPoint(647, 14));
    // A narrowed window is no longer viewable, which is what this wait detects.
    ASSERT_TRUE(WaitUntil([&] { return !session->Info(window)->viewable; }))
        << "the close cross did not narrow";
    session->Click(started.icon.Centre(), 1);
    ASSERT_TRUE(WaitForMapped(window));
    EXPECT_TRUE(WaitUntil([&] { return session->WmState(window).contains(skipTaskbar); }));
    EXPECT_TRUE(session->WmState(window).contains(skipPager));
}

TEST_F(WindowAndTray, QuitFromTheTrayMenuEndsWithCodeZeroAndNoIconLeft) {
    const Started started = StartWithTray();
    // The structured binding refers into started, so started keeps owning the process for the
    // whole test.
    const auto &[ruvo, icon, window] = started;
    ASSERT_TRUE(window && icon.window && WaitForMapped(window));

    // Button 3 is the right press that opens the tray menu.
    session->Click(icon.Centre(), 3);
    const std::optional<QRect> menu = WaitForTrayMenu(ruvo->Pid(), window, icon.window);
    ASSERT_TRUE(menu) << "a right press on the tray icon opened no menu";
    // Opened at the cursor, moved only as far as the screen's edges require.
    EXPECT_TRUE(menu->adjusted(-1, -1, 1, 1).contains(icon.Centre()))
        << "menu at " << menu->x() << "," << menu->y() << " " << menu->width() << "x" << menu->height();
    session->Screenshot(ArtifactName(QStringLiteral("menu")));

    session->Click(LastMenuItem(*menu)); // "退出"
    EXPECT_EQ(ruvo->WaitForExit(), 0);
    // The program's own icon must be gone and the panel must hold no icon at all.
    EXPECT_FALSE(session->DockedIconOf(ruvo->Pid()));
    EXPECT_TRUE(session->DockedIcons().empty());
}
