#include "support/started_program.h"

#include "app/Unit1.h"
#include "forms/application.h"

StartedProgram::StartedProgram(const QString &configHome) {
    qputenv("XDG_RUNTIME_DIR", session_.path().toLocal8Bit());
    // Settings the program keeps, such as the grid's columns, never reach the user's own.
    qputenv("XDG_CONFIG_HOME", (configHome.isEmpty() ? session_.path() : configHome).toLocal8Bit());
    ResetUnitState();
    Application->CreateForm(Form1);
}

StartedProgram::~StartedProgram() {
    Application->DestroyForms();
}

TForm1 *StartedProgram::Form() const {
    return Form1;
}
