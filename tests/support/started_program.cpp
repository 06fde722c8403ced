#include "support/started_program.h"

#include "app/Unit1.h"
#include "forms/application.h"

StartedProgram::StartedProgram() {
    qputenv("XDG_RUNTIME_DIR", session_.path().toLocal8Bit());
    ResetUnitState();
    Application->CreateForm(Form1);
}

StartedProgram::~StartedProgram() {
    Application->DestroyForms();
}

TForm1 *StartedProgram::Form() const {
    return Form1;
}
