#pragma once

#include "app/Unit1.h"
#include "artwork.h"
#include "desktop/shell_recorder.h"
#include "forms/icon.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <optional>

// What the notification area would show of an icon: its 32 × 32 image.
inline QImage Shown(const QIcon &icon) {
    return icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The tray picture of a notebook, as the level's evaluation gives it.
inline QImage NotebookShown(TNotebook colour) {
    TPicture picture;
    picture.SetIcon(NotebookIcon(colour));
    TIcon icon;
    icon.Assign(&picture);
    return Shown(icon.Handle());
}

// The picture of the icon the recorded calls added last; null when none was added.
inline QImage AddedPicture(const ShellRecorder &shell) {
    QImage picture;
    for (const ShellCall &call : shell.calls)
        if (call.kind == ShellCall::Kind::AddIcon) picture = Shown(call.data.hIcon);
    return picture;
}

// An icon of one colour, to tell which picture an icon object was given last.
inline QIcon MarkerIcon(Qt::GlobalColor colour) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    return QIcon(QPixmap::fromImage(image));
}

// The program over a register of a temporary program folder, its shell calls recorded.
// Rows are added before Start; End destroys the form as the program's end does.
class ProgramOverRegister {
  public:
    ProgramOverRegister() : register_(folder.RegisterPath()) {}

    TForm1 *Start() {
        program_.emplace();
        return program_->Form();
    }
    void End() { program_.reset(); }

    TempProgramFolder folder;
    RegisterFixture register_;
    ShellRecorder shell;

  private:
    std::optional<StartedProgram> program_;
};
