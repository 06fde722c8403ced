/*
 * Gives the application its title and installs a presenter that records any unrecorded box as a
 * failure and answers it with OK.
 */
#include "support/test_application.h"

#include "forms/application.h"
#include "forms/dialogs.h"

#include <gtest/gtest.h>

void PrepareTestApplication() {
    Application->Title = QStringLiteral("ruvo");
    SetMessageBoxPresenter([](const TMessageBoxRequest &request) {
        ADD_FAILURE() << "unexpected message box: " << request.Text.toStdString();
        return QMessageBox::Ok;
    });
}
