#include "app/program_directory.h"

#include "app/Unit1.h"
#include "register/register_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString chosenDirectory;
}

QString ProgramDirectory() {
    return chosenDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : chosenDirectory;
}

void SetProgramDirectory(const QString &directory) {
    chosenDirectory = directory;
}

QString UserDataDirectory() {
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("ruvo"));
}

QString RegisterDirectory() {
    const QString program = ProgramDirectory();
    return QFileInfo::exists(QDir(program).filePath(QString::fromLatin1(kRegisterFileName)))
               ? program
               : UserDataDirectory();
}

// The register is looked for in the working directory, so it must be the register's
// folder whatever folder the program was started from. A failure leaves the inherited one.
void TForm1::ChangeToProgramDirectory() {
    QDir::setCurrent(MakeRegisterDirectory());
}

QString MakeRegisterDirectory() {
    const QString directory = RegisterDirectory();
    if (!QFileInfo::exists(directory)) {
        // The register holds the office's contacts: its folder is the user's alone.
        QDir().mkpath(QFileInfo(directory).path());
        QDir().mkdir(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return directory;
}
