#pragma once

#include <QProcess>
#include <QTemporaryDir>

// The built program copied into a folder of its own, with a folder to start it from and a
// home that is also the desktop session's runtime folder; offscreen, since no display is
// needed to start and end it. Every program started from one install meets the others.
class ProgramInstall {
  public:
    ProgramInstall();
    QString Program() const;
    QString RegisterPath() const;
    QString StartDirectory() const { return elsewhere_.path(); }
    QProcessEnvironment Environment() const;
    // Whether some process holds the session's single-instance channel.
    bool ChannelHeld() const;
    bool WaitForChannelHeld() const;

  private:
    QTemporaryDir folder_, elsewhere_, home_;
};

// One run of the installed program, started from elsewhere as a desktop starts it.
class RealProgram {
  public:
    explicit RealProgram(const ProgramInstall &install);
    ~RealProgram(); // kills it if it still runs
    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;

    // Waits until the start-up has run its first statement: the register then exists.
    bool WaitForRegister();
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // Waits for the end; true when it ended normally with code 0.
    bool EndsWithCodeZero();
    QProcess &Process() { return process_; }

  private:
    const ProgramInstall &install_;
    QProcess process_;
};
