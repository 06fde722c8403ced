#include "forms/application.h"
#include "program_arguments.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

// As the shared offscreen test main, but the application object is made with an argument
// vector the tests can change, since FormShow reads the program's first argument.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1"); // the plain offscreen platform, which takes screen sizes
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(ProgramArgumentCount(), ProgramArgumentVector(argv[0]));
    PrepareTestApplication();
    return RUN_ALL_TESTS();
}
