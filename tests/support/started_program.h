#pragma once

#include <QString>
#include <QTemporaryDir>

class TForm1;

// The program started in-process as its entry starts it: the unit's state at its initial
// values, then Form1 created by the application object (construction, then FormCreate)
// and made the main form. Make the program folder, the register and any recorders first.
// Each start gets a desktop session of its own, so that instances started by other tests
// never ask it to close. Going out of scope destroys the form as the program's end does.
class StartedProgram {
  public:
    // `configHome` holds the program's settings; by default a folder of this start's own.
    explicit StartedProgram(const QString &configHome = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    TForm1 *Form() const;

  private:
    QTemporaryDir session_;
};
