#pragma once

#include "app/Unit1.h"
#include "offscreen_screen.h"
#include "program_arguments.h"
#include "support/program_folder.h"
#include "support/started_program.h"

#include <QStringList>
#include <memory>

// The program started over a temporary program folder on a screen of the given size,
// with the given command line, and its form shown as the application shows it.
class ShownProgram {
  public:
    explicit ShownProgram(QSize screen = QSize(1024, 768), const QStringList &arguments = {})
        : screen_(screen), arguments_(arguments), program_(std::make_unique<StartedProgram>()) {
        Form()->show();
    }

    TForm1 *Form() const { return program_->Form(); }
    QRect Geometry() const { return {Form()->Left(), Form()->Top(), Form()->Width(), Form()->Height()}; }

  private:
    ScopedScreenSize screen_;
    ScopedProgramArguments arguments_;
    TempProgramFolder folder_;
    std::unique_ptr<StartedProgram> program_; // ends before the folder and the screen go
};
