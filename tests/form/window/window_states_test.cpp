/*
 * Checks how the form's NarrowWindow and RestoreWindow change its geometry, each test on its own
 * ShownProgram over a screen of a set size. Narrowing keeps left, top and height and sets the
 * width to 0, which unmaps the native window. Restoring maps it again at width 680, centred across
 * the screen, with the top kept. TaskbarCallGeometry stands in as the desktop shell while it lives
 * and records the window's geometry at each SetTaskbarState call, so a test can see when that call
 * comes.
 */
#include "desktop/desktop_shell.h"
#include "window_fixture.h"

#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(NarrowWindow, UnmapsTheWindowKeepingLeftTopAndHeight) {
    ShownProgram program;
    TForm1 *form = program.Form();
    form->SetTop(140); // as after a drag
    const QRect before = program.Geometry();

    form->NarrowWindow();

    EXPECT_EQ(program.Geometry(), QRect(before.left(), before.top(), 0, before.height()));
    EXPECT_TRUE(form->isVisible()) << "narrowed, not hidden";
    EXPECT_FALSE(form->windowHandle()->isVisible()) << "nothing left on the screen";
    EXPECT_EQ(form->Image1->width(), 0) << "no background left to start a drag on";
}

TEST(RestoreWindow, CentresA680WideWindowOnThePrimaryScreen) {
    const struct {
        int screenWidth;
        int left;
    } cases[] = {{1024, 172},
                 {800, 60},
                 {681, 0},
                 // Narrower than the window: the program is drawn smaller, so that the window,
                 // still 680 wide in its own pixels, fills the screen's width from its left edge.
                 {679, 0},
                 {641, 0},
                 {640, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screenWidth << " wide");
        ShownProgram program(QSize(c.screenWidth, 768));
        TForm1 *form = program.Form();
        form->SetTop(150); // where the window was last dragged to
        form->NarrowWindow();

        form->RestoreWindow();

        // Left is (screenWidth - 680) / 2, rounded down and never below 0: 1024 gives 172, 800
        // gives 60, and 681 gives 0.
        EXPECT_EQ(program.Geometry(), QRect(c.left, 150, 680, 582));
        EXPECT_TRUE(form->windowHandle()->isVisible()) << "mapped again";
        EXPECT_EQ(form->Image1->size(), QSize(680, 582)) << "the background fills the window";
    }
}

TEST(RestoreWindow, CentresARestoredOrDesignedWindowAgain) {
    ShownProgram program(QSize(1024, 768));
    TForm1 *form = program.Form();
    // Centred as designed: (1024 - 678) / 2 = 173 and (768 - 582) / 2 = 93.
    ASSERT_EQ(program.Geometry(), QRect(173, 93, 678, 582)) << "the first placement";

    form->RestoreWindow();
    EXPECT_EQ(program.Geometry(), QRect(172, 93, 680, 582)) << "680 wide although designed 678";

    form->SetLeft(15);
    form->SetTop(300);
    form->RestoreWindow();
    EXPECT_EQ(program.Geometry(), QRect(172, 300, 680, 582));
}

// Records the window's geometry at each task-bar call.
class TaskbarCallGeometry final : public DesktopShell {
  public:
    // Installs this object as the shell and keeps the one it replaces, which the destructor puts
    // back.
    TaskbarCallGeometry() : previous_(SetDesktopShell(this)) {}
    ~TaskbarCallGeometry() override { SetDesktopShell(previous_); }
    void NotifyIcon(unsigned, const TNotifyIconData &) override {}
    void SetTaskbarState(QWidget *window) override { geometries.push_back(window->geometry()); }

    std::vector<QRect> geometries;

  private:
    DesktopShell *previous_;
};

TEST(RestoreWindow, AppliesTheTaskbarStateWhileTheWindowIsStillNarrowed) {
    ShownProgram program(QSize(1024, 768));
    TForm1 *form = program.Form();
    form->NarrowWindow();
    // Made after NarrowWindow, so only RestoreWindow's call is recorded.
    TaskbarCallGeometry taskbar;

    form->RestoreWindow();

    ASSERT_EQ(taskbar.geometries.size(), 1u);
    // Still 0 wide at the first placement: the task-bar state is set before the window is widened
    // and moved to 172.
    EXPECT_EQ(taskbar.geometries[0], QRect(173, 93, 0, 582));
}

} // namespace
