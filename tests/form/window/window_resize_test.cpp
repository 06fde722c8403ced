#include "forms/window_resize.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

// A shown top-level window narrowed to width 0, as NarrowWindow leaves it.
class MappingAgain : public testing::Test {
  protected:
    void SetUp() override {
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        window.setGeometry(100, 80, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ResizeWindow(&window, QSize(0, 200));
        ASSERT_FALSE(window.windowHandle()->isVisible());
    }

    // What a reparenting window manager can make Qt report as the window is mapped: the
    // new frame's first place, before the window is exposed.
    void WindowSystemReportsTheFramesFirstPlace() {
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            window.windowHandle(), QRect(QPoint(0, 0), window.size()));
        ASSERT_EQ(window.pos(), QPoint(0, 0));
        QWindowSystemInterface::flushWindowSystemEvents(); // the expose
    }

    QWidget window;
};

TEST_F(MappingAgain, ThePlaceTheProgramSetOutlastsTheWindowSystemsReport) {
    window.move(150, 90);
    ResizeWindow(&window, QSize(320, 200));
    ASSERT_TRUE(window.windowHandle()->isVisible());

    WindowSystemReportsTheFramesFirstPlace();

    EXPECT_EQ(window.geometry(), QRect(150, 90, 320, 200));
}

TEST_F(MappingAgain, TheProgramsOwnMovesBeforeTheExposeAreKept) {
    ResizeWindow(&window, QSize(320, 200));
    window.move(40, 60);

    WindowSystemReportsTheFramesFirstPlace();

    EXPECT_EQ(window.geometry(), QRect(40, 60, 320, 200));
}

TEST_F(MappingAgain, MovesReportedAfterTheExposeAreTheWindowSystemsToMake) {
    ResizeWindow(&window, QSize(320, 200));
    QWindowSystemInterface::flushWindowSystemEvents();

    QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
        window.windowHandle(), QRect(10, 20, 320, 200));

    EXPECT_EQ(window.geometry(), QRect(10, 20, 320, 200));
}

} // namespace
