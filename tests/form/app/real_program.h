#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// What $XDG_DATA_HOME says when the program starts.
enum class DataHome { Unset, Own, Relative };

// Where the program lies and what its folder holds.
struct Placement {
    const char *name;
    bool registerBesideProgram; // a register written into the program's folder beforehand
    bool installedInDataFolder; // the program in ~/.local/share/ruvo, where scripts/run puts it
    DataHome dataHome;
};

// The built program copied into a folder of its own, with a folder to start it from and a
// home that is also the desktop session's runtime folder; offscreen, since no display is
// needed to start and end it. Every program started from one install meets the others.
class ProgramInstall {
  public:
    explicit ProgramInstall(const Placement &placement = {"", false, false, DataHome::Own});

    QString ProgramFolder() const;
    QString Program() const;
    QString BesideProgram() const;
    QString OwnDataHome() const;
    QString LocalShare() const;
    // Where the register must be: beside the program when it was there, else the user's data folder.
    QString ExpectedFolder() const;
    QString RegisterPath() const;
    bool RegisterBesideProgram() const { return placement_.registerBesideProgram; }
    QString StartDirectory() const { return elsewhere_.path(); }
    QProcessEnvironment Environment() const;
    // Starts the program from elsewhere, as a desktop starts it, by the same user in the same
    // session; `extra` added to its environment.
    void Start(QProcess &process, const QStringList &arguments, const QProcessEnvironment &extra = {}) const;
    // Whether some process holds the session's single-instance channel.
    bool ChannelHeld() const;
    // Connects to whoever holds it and sends `line`; false when nobody holds it.
    bool SendToChannel(const QByteArray &line) const;
    bool WaitForChannelHeld() const;

  private:
    Placement placement_;
    QTemporaryDir folder_, elsewhere_, home_;
};

// One run of the installed program, its output passed through; `timed`: its moments logged
// (RUVO_MOMENTS) and its standard error kept instead.
class RealProgram {
  public:
    explicit RealProgram(const ProgramInstall &install, bool timed = false);
    ~RealProgram(); // kills it if it still runs
    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;

    // Waits until the start-up has run its first statement: the register then exists, or
    // the one that was there has its counts refreshed.
    bool WaitForRegister();
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // Waits for the end; true when it ended normally with code 0.
    bool EndsWithCodeZero();
    QString WorkingDirectory() const;
    QProcess &Process() { return process_; }
    // How many times the timed program logged a moment whose name matches `pattern` so far.
    int Moments(const QString &pattern);

  private:
    const ProgramInstall &install_;
    QProcess process_;
    QString errors_;
};
