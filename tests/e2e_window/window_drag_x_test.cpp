#include "desktop_test.h"

namespace {

constexpr int restoredWidth = 680;

class WindowDragOnX : public DesktopTest {
  protected:
    // The window's rectangle once it lies at `topLeft`; what it is otherwise.
    std::optional<QRect> WaitForPlace(XWindow window, QPoint topLeft) const {
        std::optional<QRect> geometry;
        WaitUntil([&] {
            const auto info = session->Info(window);
            geometry = info && info->viewable ? std::optional(info->geometry) : std::nullopt;
            return geometry && geometry->topLeft() == topLeft;
        });
        return geometry;
    }

    // Presses the left button on the background at `from` (screen coordinates), moves by
    // `by` and releases, as a user drags.
    void Drag(QPoint from, QPoint by) const {
        session->MoveMouse(from);
        session->Tool(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
        session->MoveMouse(from + by);
        session->Tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    }
};

// Mapped again, the window is reparented into a new frame by the window manager; a drag
// must start from where the window is, not from the frame's first place.
TEST_F(WindowDragOnX, ADragAfterARestoreMovesTheWindowFromWhereItIs) {
    const struct {
        const char *what;
        QStringList arguments;
    } cases[] = {{"narrowed by the close cross", {}}, {"started narrowed", {QStringLiteral("1")}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StartTray();
        const auto ruvo = Start(c.arguments);
        const auto icon = ruvo->WaitForTrayIcon();
        const auto window = ruvo->WaitForWindow();
        ASSERT_TRUE(icon && window) << ruvo->Output().toStdString();

        const int centredTop = (session->Screen().height() - 582) / 2;
        int top = centredTop;
        if (c.arguments.isEmpty()) {
            const QPoint placed((session->Screen().width() - 678) / 2, centredTop);
            ASSERT_TRUE(WaitForPlace(*window, placed));
            Drag(placed + QPoint(100, 30), {40, 25}); // the title band
            top += 25;
            ASSERT_TRUE(WaitForPlace(*window, placed + QPoint(40, 25))) << "a first drag";
            session->Click(placed + QPoint(40, 25) + QPoint(647, 14)); // the close cross
            ASSERT_TRUE(WaitUntil([&] { return !session->Info(*window)->viewable; }));
        }

        session->Click(icon->Centre(), 1);
        const QPoint restored((session->Screen().width() - restoredWidth) / 2, top);
        const auto geometry = WaitForPlace(*window, restored);
        ASSERT_TRUE(geometry && geometry->width() == restoredWidth) << "not restored";

        Drag(restored + QPoint(100, 30), {-30, 20});
        const QPoint expected = restored + QPoint(-30, 20);
        WaitForPlace(*window, expected);
        const QPoint actual = session->Info(*window)->geometry.topLeft();
        EXPECT_EQ(actual, expected) << "the drag moved the window to " << actual.x() << "," << actual.y();
        session->Screenshot(ArtifactName(c.arguments.isEmpty() ? "cross" : "started_narrowed"));

        ruvo->KillHard();
        session->StopTray();
    }
}

} // namespace
