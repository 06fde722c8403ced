/*
 * Checks the window's first placement on a 1024×768 screen. The window is narrowed to zero width
 * only when the first argument is exactly "1"; any other argument, or none, gives full width.
 * RestoreWindow brings a narrowed window back to full width at the same top.
 */
#include "window_fixture.h"

#include <gtest/gtest.h>

namespace {

// The left is centred: for width 678, (1024 − 678) / 2 = 173; for width 0, 1024 / 2 = 512.
TEST(FormShow, NarrowsOnlyWhenTheFirstArgumentIsExactly1) {
    const struct {
        const char *what;
        QStringList arguments;
        bool narrowed;
    } cases[] = {
        {"\"1\"", {"1"}, true},     {"\"1\" and more", {"1", "x"}, true},
        {"no argument", {}, false}, {"\"01\"", {"01"}, false},
        {"\"1 \"", {"1 "}, false},  {"\" 1\"", {" 1"}, false},
        {"empty", {""}, false},     {"\"1\" as the second argument", {"0", "1"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShownProgram program(QSize(1024, 768), c.arguments);
        // The first placement follows FormShow and centres whatever width the window has.
        if (c.narrowed)
            EXPECT_EQ(program.Geometry(), QRect(512, 93, 0, 582));
        else
            EXPECT_EQ(program.Geometry(), QRect(173, 93, 678, 582));
    }
}

TEST(FormShow, AWindowStartedNarrowedComesBackAtTheFirstPlacementsTop) {
    ShownProgram program(QSize(1024, 768), {"1"});

    program.Form()->RestoreWindow();

    // Now 680 wide, centred at (1024 − 680) / 2 = 172, with the top of the first placement kept.
    EXPECT_EQ(program.Geometry(), QRect(172, 93, 680, 582));
}

} // namespace
