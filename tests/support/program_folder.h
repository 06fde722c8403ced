#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder the program runs from, as if its executable lay there: the form's
// construction makes it the working directory and finds the register in it. While it
// lives it is also the working directory; the previous one comes back afterwards.
class TempProgramFolder {
  public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder &) = delete;
    TempProgramFolder &operator=(const TempProgramFolder &) = delete;

    QString Path() const { return dir_.path(); }
    QString FilePath(const QString &name) const { return dir_.filePath(name); }
    QString RegisterPath() const;

    void WriteFile(const QString &name, const QByteArray &bytes) const;
    QByteArray ReadFile(const QString &name) const;
    bool Exists(const QString &name) const;

  private:
    QTemporaryDir dir_;
    QString previousWorkingDirectory_;
};
