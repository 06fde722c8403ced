/*
 * Checks dragging the program's window by pressing on its background. A press records DragX and
 * DragY, each pointer move shifts the window by the pointer's offset from that point, and any
 * release ends the drag. The Dragging fixture records every Move event through an event filter, so
 * a test sees one pointer move arrive as two window moves, left first and then top. Presses at x 0
 * or on controls start no drag.
 */
#include "window_fixture.h"

#include <QEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The program's window shown at 173,93, and every position it is moved to, in order.
class Dragging : public testing::Test, public QObject {
  protected:
    void SetUp() override {
        // Mouse input goes to the native window, so whatever widget lies under the point receives
        // it.
        window = program.Form()->windowHandle();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        origin = program.Form()->pos();
        // Installed after origin is read, so moves records only the moves the test causes.
        program.Form()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override {
        // Returning false lets the event go on to the window.
        if (event->type() == QEvent::Move) moves.push_back(program.Form()->pos());
        return false;
    }

    // Real input to the window: whatever lies at the point gets it, as on the screen.
    void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(window, button, {}, at);
    }
    void Move(QPoint to) { QTest::mouseMove(window, to); }
    void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(window, button, {}, at);
    }

    ShownProgram program{QSize(1024, 768)};
    QWindow *window = nullptr;
    QPoint origin;
    std::vector<QPoint> moves;
};

TEST_F(Dragging, PressedPointFollowsThePointerLeftFirstThenTop) {
    Press({100, 50});
    EXPECT_EQ(DragX, 100);
    EXPECT_EQ(DragY, 50);

    Move({130, 70});
    // One pointer move of (30, 20) gives two window moves: x first, then y.
    const std::vector<QPoint> twoMoves{origin + QPoint(30, 0), origin + QPoint(30, 20)};
    EXPECT_EQ(moves, twoMoves);

    // The window has moved by (30, 20); (90, 45) is (−10, −5) from the pressed (100, 50), so the
    // window ends at origin + (20, 15).
    Move({90, 45}); // in the moved window's coordinates
    EXPECT_EQ(program.Form()->pos(), origin + QPoint(30 - 10, 20 - 5));
    Release({90, 45});
}

TEST_F(Dragging, AnyButtonDragsAndAnyReleaseEndsTheDrag) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        const QPoint start = program.Form()->pos();
        Press({200, 30}, button); // the title band, where no control lies
        Move({190, 40});
        EXPECT_EQ(program.Form()->pos(), start + QPoint(-10, 10));

        Release({200, 30}, button);
        // A release zeroes DragX only; DragX 0 is the no-drag state, as the press at x 0 below
        // shows.
        EXPECT_EQ(DragX, 0);
        EXPECT_EQ(DragY, 30) << "a release leaves DragY";
        Move({250, 60});
        EXPECT_EQ(program.Form()->pos(), start + QPoint(-10, 10)) << "no drag after the release";
    }
}

TEST_F(Dragging, PressAtTheLeftmostColumnStartsNone) {
    // A press at x 0 leaves DragX at 0, which reads as no drag, so the moves after it move
    // nothing.
    Press({0, 100});
    EXPECT_EQ(DragX, 0);
    EXPECT_EQ(DragY, 100);

    Move({40, 140});
    EXPECT_TRUE(moves.empty());
    Release({40, 140});
}

TEST_F(Dragging, MovesWithoutAPressMoveNothing) {
    Move({300, 200});
    Move({320, 260});
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(DragX, 0);
}

TEST_F(Dragging, PressesOnControlsOverTheBackgroundStartNone) {
    TForm1 *form = program.Form();
    const struct {
        const char *what;
        QWidget *control;
    } controls[] = {
        {"Label1", form->Label1}, {"SpeedButton1", form->SpeedButton1}, {"DBGrid1", form->DBGrid1}};
    for (const auto &c : controls) {
        SCOPED_TRACE(c.what);
        const QPoint inside = c.control->geometry().center();
        QWidget *hit = form->childAt(inside);
        // Checks that the control or one of its children is what the press reaches, so a missing
        // drag is due to the control.
        ASSERT_TRUE(hit == c.control || c.control->isAncestorOf(hit)) << "nothing else lies over it";
        Press(inside, Qt::RightButton); // the right button clicks nothing
        EXPECT_EQ(DragX, 0);
        Move(inside + QPoint(25, 15));
        EXPECT_TRUE(moves.empty());
        Release(inside + QPoint(25, 15), Qt::RightButton);
    }
}

} // namespace
