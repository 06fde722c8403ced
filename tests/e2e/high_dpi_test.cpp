// Screens that scale: the window never exceeds the screen; on a screen too small at its
// scale the whole form is drawn smaller, its proportions kept; where it fits, it is drawn at
// the screen's scale and no smaller.
#include "ruvo_program.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kDesignedRatio = 678.0 / 582.0;

struct ScaleCase {
    const char *name;
    QSize screen;
    const char *variable; // how the desktop asks for its scale
    const char *value;
    double scale; // the window's scale on screen, 0: whatever makes it fit
};

const ScaleCase kCases[] = {
    {"FullHdAt200PercentIsScaledDownToFit", {1920, 1080}, "QT_SCALE_FACTOR", "2", 0},
    {"FullHdAt200PercentPerScreenIsScaledDownToFit", {1920, 1080}, "QT_SCREEN_SCALE_FACTORS", "2", 0},
    {"LaptopAt125PercentFitsAtItsScale", {1366, 768}, "QT_SCALE_FACTOR", "1.25", 1.25},
};

class HighDpi : public testing::TestWithParam<ScaleCase> {};

TEST_P(HighDpi, TheWindowStaysWithinTheScreenWithItsProportions) {
    RUVO_NEED_X_SERVER();
    const ScaleCase &c = GetParam();
    XSession session(c.screen);
    ASSERT_TRUE(session.StartWindowManager()) << session.Error().toStdString();
    ASSERT_TRUE(session.StartTray()) << session.Error().toStdString();
    ProgramFolder folder;
    ASSERT_TRUE(folder.Valid());
    ASSERT_TRUE(WriteRegister(folder.Register(), {}));
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
    RuvoInstance ruvo(session, folder, {}, environment);
    ASSERT_TRUE(ruvo.Started());
    const auto window = ruvo.WaitForWindow();
    ASSERT_TRUE(window) << ruvo.Output().toStdString();
    std::optional<QRect> shown;
    WaitUntil([&] {
        const auto info = session.Info(*window);
        if (info && info->viewable) shown = info->geometry;
        return shown.has_value();
    });
    ASSERT_TRUE(shown) << ruvo.Output().toStdString();
    session.Screenshot(ArtifactName(QStringLiteral("window")));

    const QRect screen(QPoint(0, 0), c.screen);
    EXPECT_TRUE(screen.contains(*shown)) << "the window " << shown->x() << "," << shown->y() << " "
                                         << shown->width() << "x" << shown->height() << " leaves the screen";
    EXPECT_NEAR(double(shown->width()) / shown->height(), kDesignedRatio, 0.01) << "proportions not kept";
    if (c.scale > 0) {
        EXPECT_NEAR(shown->width(), 678 * c.scale, 1.5);
        EXPECT_NEAR(shown->height(), 582 * c.scale, 1.5);
    } else {
        EXPECT_GT(shown->height(), c.screen.height() * 0.85) << "scaled down further than the screen needs";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, HighDpi, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
