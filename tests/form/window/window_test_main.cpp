#include "forms/application.h"
#include "forms/dialogs.h"
#include "program_arguments.h"

#include <gtest/gtest.h>

// As the shared offscreen test main, but the application object is made with an argument
// vector the tests can change, since FormShow reads the program's first argument.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1"); // the plain offscreen platform, which takes screen sizes
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(ProgramArgumentCount(), ProgramArgumentVector(argv[0]));
    Application->Title = QStringLiteral("ruvo");
    SetMessageBoxPresenter([](const TMessageBoxRequest &request) {
        ADD_FAILURE() << "unexpected message box: " << request.Text.toStdString();
        return QMessageBox::Ok;
    });
    return RUN_ALL_TESTS();
}
