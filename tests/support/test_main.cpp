#include "forms/application.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

// The offscreen test main: the platform is chosen before the application exists, so
// test discovery runs without a display. A box no test asked to record is a failure
// rather than a modal loop that would hang the run.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    PrepareTestApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
