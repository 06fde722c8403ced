// A Wayland session with no X server, on the real Wayland platform of Qt (weston's headless
// backend) and a session bus of the test's own: with no D-Bus tray known the program is an
// ordinary window, started shown by "1" and minimised by its cross. The program with a D-Bus
// tray on Wayland is run whole on sway with waybar (sway_tray_test.cpp).
#include "../form/window/program_arguments.h"
#include "app/Unit1.h"
#include "desktop/tray_host.h"
#include "forms/application.h"
#include "private_session.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"
#include "support/test_application.h"
#include "x_session.h"

#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

PrivateSession *session = nullptr;

class WaylandWithoutX : public testing::Test {
  protected:
    void SetUp() override {
        if (EndToEndSkippedOnRequest()) GTEST_SKIP() << kEndToEndSkipped;
        ASSERT_NE(session, nullptr) << "weston or Qt's Wayland platform is not installed (scripts/setup "
                                      "installs them; RUVO_SKIP_E2E=1 leaves them out)";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        RegisterFixture(folder.RegisterPath()).AddRow(QStringLiteral("A1"), 3);
    }
    TempProgramFolder folder;
    MessageBoxRecorder boxes;
};

TEST_F(WaylandWithoutX, NoDBusTrayMeansAnOrdinaryWindowThatOneStartsShownAndTheCrossMinimises) {
    EXPECT_FALSE(LookForTrayHost()) << "no tray host on the bus, yet one is counted on";
    // A watcher with no host is no tray either.
    const auto watcher = session->StartWatcher(false);
    ASSERT_TRUE(watcher);
    EXPECT_FALSE(LookForTrayHost());

    ScopedProgramArguments arguments({QStringLiteral("1")});
    StartedProgram program;
    TForm1 *form = program.Form();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 20000)) << "\"1\" left the window unshown";
    EXPECT_GT(form->Width(), 0) << "\"1\" narrowed the window with no tray to bring it back";
    EXPECT_EQ(form->windowFlags() & Qt::WindowType_Mask, Qt::Window) << "no task-bar entry";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("发票购买预警"));

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }, 20000)) << "the cross did not minimise";
    EXPECT_GT(form->Width(), 0);
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<PrivateSession> privateSession;
    if (!testing::GTEST_FLAG(list_tests) && PrivateSession::WaylandAvailable()) {
        privateSession.emplace();
        if (!privateSession->StartBus() || !privateSession->StartWayland()) {
            std::fprintf(stderr, "the session did not come up: %s\n", qPrintable(privateSession->Error()));
            return 1;
        }
        session = &*privateSession;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(ProgramArgumentCount(), ProgramArgumentVector(argv[0]));
    PrepareTestApplication();
    return RUN_ALL_TESTS();
}
