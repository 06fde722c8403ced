#include "desktop_test.h"

namespace {

constexpr QSize designedSize{678, 582};
constexpr int restoredWidth = 680;

std::string Describe(const std::optional<QRect> &geometry) {
    if (!geometry) return "unmapped";
    return QStringLiteral("%1,%2 %3x%4")
        .arg(geometry->x())
        .arg(geometry->y())
        .arg(geometry->width())
        .arg(geometry->height())
        .toStdString();
}

class WindowDragOnX : public DesktopTest {
  protected:
    // The window's rectangle once it is mapped at `topLeft`, or as it last was (nullopt:
    // unmapped) when it does not get there.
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

        const QSize screen = session->Screen();
        int top = (screen.height() - designedSize.height()) / 2;
        if (c.arguments.isEmpty()) {
            const QPoint placed((screen.width() - designedSize.width()) / 2, top);
            ASSERT_EQ(Describe(WaitForPlace(*window, placed)), Describe(QRect(placed, designedSize)));
            Drag(placed + QPoint(100, 30), {40, 25}); // the title band
            const QPoint dragged = placed + QPoint(40, 25);
            ASSERT_EQ(Describe(WaitForPlace(*window, dragged)), Describe(QRect(dragged, designedSize)));
            top = dragged.y();
            session->Click(dragged + QPoint(647, 14)); // the close cross
            ASSERT_TRUE(WaitUntil([&] { return !session->Info(*window)->viewable; }));
        }

        session->Click(icon->Centre(), 1);
        const QRect restored((screen.width() - restoredWidth) / 2, top, restoredWidth, designedSize.height());
        ASSERT_EQ(Describe(WaitForPlace(*window, restored.topLeft())), Describe(restored));

        Drag(restored.topLeft() + QPoint(100, 30), {-30, 20});
        const QRect dragged = restored.translated(-30, 20);
        EXPECT_EQ(Describe(WaitForPlace(*window, dragged.topLeft())), Describe(dragged));
        session->Screenshot(ArtifactName(c.arguments.isEmpty() ? "cross" : "started_narrowed"));

        ruvo->KillHard();
        session->StopTray();
    }
}

} // namespace
