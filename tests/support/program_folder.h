#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder the program runs from, as if its executable lay there: a register
// written into it first is the one the program uses, as with a folder carried with the
// program. Without one, the program makes its register in the user's data folder, which
// is here a temporary one too ($XDG_DATA_HOME), so a test never touches the real one.
// While it lives the folder is also the working directory; the previous one, and the
// previous $XDG_DATA_HOME, come back afterwards.
class TempProgramFolder {
  public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder &) = delete;
    TempProgramFolder &operator=(const TempProgramFolder &) = delete;

    QString Path() const { return dir_.path(); }
    QString FilePath(const QString &name) const { return dir_.filePath(name); }
    QString RegisterPath() const;
    // The register's folder and file when the program folder holds none.
    QString UserDataPath() const;
    QString UserRegisterPath() const;

    void WriteFile(const QString &name, const QByteArray &bytes) const;
    QByteArray ReadFile(const QString &name) const;
    bool Exists(const QString &name) const;

  private:
    QTemporaryDir dir_;
    QTemporaryDir dataHome_;
    QString previousWorkingDirectory_;
    QByteArray previousDataHome_;
    bool hadDataHome_ = false;
};
