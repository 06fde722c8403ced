#include "forms/application.h"
#include "forms/dialogs.h"

#include <gtest/gtest.h>

// The offscreen test main: the platform is chosen before the application exists, so
// test discovery runs without a display. A box no test asked to record is a failure
// rather than a modal loop that would hang the run.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    Application->Title = QStringLiteral("ruvo");
    SetMessageBoxPresenter([](const TMessageBoxRequest &request) {
        ADD_FAILURE() << "unexpected message box: " << request.Text.toStdString();
        return QMessageBox::Ok;
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
