/*
 * Sets up and tears down a temporary program folder for one test. The constructor saves the
 * working directory and $XDG_DATA_HOME. It then points the program directory and the working
 * directory at the folder, and the data home at a second temporary folder. The destructor restores
 * those values. The path and file helpers all resolve names through FilePath or UserDataPath.
 */
#include "support/program_folder.h"

#include "app/program_directory.h"
#include "db/database.h"
#include "register/register_file.h"

#include <QDir>
#include <QFile>

TempProgramFolder::TempProgramFolder()
    : previousWorkingDirectory_(QDir::currentPath()), previousDataHome_(qgetenv("XDG_DATA_HOME")),
      hadDataHome_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    SetProgramDirectory(dir_.path());
    QDir::setCurrent(dir_.path());
}

TempProgramFolder::~TempProgramFolder() {
    // The register connection must not outlive its folder.
    SetDefaultDatabase(nullptr);
    SetProgramDirectory(QString());
    QDir::setCurrent(previousWorkingDirectory_);
    if (hadDataHome_)
        qputenv("XDG_DATA_HOME", previousDataHome_);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString TempProgramFolder::RegisterPath() const {
    return FilePath(QString::fromLatin1(kRegisterFileName));
}

QString TempProgramFolder::UserDataPath() const {
    return QDir(dataHome_.path()).filePath(QStringLiteral("ruvo"));
}

QString TempProgramFolder::UserRegisterPath() const {
    return QDir(UserDataPath()).filePath(QString::fromLatin1(kRegisterFileName));
}

void TempProgramFolder::WriteFile(const QString &name, const QByteArray &bytes) const {
    QFile file(FilePath(name));
    // A file that cannot be opened is skipped without a word, so the test sees it missing or
    // unchanged.
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray TempProgramFolder::ReadFile(const QString &name) const {
    QFile file(FilePath(name));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempProgramFolder::Exists(const QString &name) const {
    return QFile::exists(FilePath(name));
}
