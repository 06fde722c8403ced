#pragma once

#include "x_session.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// A register row as the test writes or reads it: the seven columns of `dat`
// (qysh, qymc, frxm, lxdh, gmrq as a day number, gmts, glry); nullopt is NULL.
struct RegisterRow {
    std::optional<QString> qysh, qymc, frxm, lxdh;
    std::optional<qint64> gmrq, gmts;
    std::optional<QString> glry;
    bool operator==(const RegisterRow &) const = default;
};

// Writes a register with the program's schema and the given rows; false on failure.
bool WriteRegister(const QString &file, const std::vector<RegisterRow> &rows);
// Reads every row of `dat` in rowid order; nullopt when the file cannot be read.
std::optional<std::vector<RegisterRow>> ReadRegister(const QString &file);
// Today's day number (day 0 = 1899-12-30), as the register stores dates.
qint64 TodayDayNumber();

// A program folder carried with the program: a copy of the built program and, when
// a register is written beside it, that register. Without one the program keeps its
// register in the session's data folder ($XDG_DATA_HOME/ruvo, under the session's home).
class ProgramFolder {
  public:
    ProgramFolder();
    bool Valid() const { return valid_; }
    QString Path() const { return dir_.path(); }
    QString Program() const;
    QString Register() const;

  private:
    QTemporaryDir dir_;
    bool valid_ = false;
};

// One running instance, started as a user would from the program folder.
class RuvoInstance {
  public:
    // `environment` adds to or overrides the desktop's environment for this program only.
    RuvoInstance(const XSession &session, const ProgramFolder &folder, const QStringList &arguments = {},
                 const QProcessEnvironment &environment = {});
    ~RuvoInstance(); // ends the process if it still runs

    bool Started() const { return started_; }
    qint64 Pid() const { return pid_; }
    bool Running() const;
    // Waits for the end; the exit code, or nullopt when it did not end or crashed.
    std::optional<int> WaitForExit(int timeoutMs = waitMs);
    void KillHard();  // SIGKILL, as a crash would end it
    QString Output(); // standard output and error so far

    // The main window (titled "Form1", or the program's name with a task-bar button) once it exists.
    std::optional<XWindow> WaitForWindow(int timeoutMs = waitMs) const;
    // The tray icon once it is docked and ready for a click.
    std::optional<DockedIcon> WaitForTrayIcon(int timeoutMs = waitMs) const;

  private:
    const XSession &session_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    qint64 pid_ = 0;
    bool started_ = false;
};
