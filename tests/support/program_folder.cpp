#include "support/program_folder.h"

#include "app/program_directory.h"
#include "db/database.h"
#include "register/register_file.h"

#include <QDir>
#include <QFile>

TempProgramFolder::TempProgramFolder() : previousWorkingDirectory_(QDir::currentPath()) {
    SetProgramDirectory(dir_.path());
    QDir::setCurrent(dir_.path());
}

TempProgramFolder::~TempProgramFolder() {
    // The register connection must not outlive its folder.
    SetDefaultDatabase(nullptr);
    SetProgramDirectory(QString());
    QDir::setCurrent(previousWorkingDirectory_);
}

QString TempProgramFolder::RegisterPath() const {
    return FilePath(QString::fromLatin1(kRegisterFileName));
}

void TempProgramFolder::WriteFile(const QString &name, const QByteArray &bytes) const {
    QFile file(FilePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray TempProgramFolder::ReadFile(const QString &name) const {
    QFile file(FilePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempProgramFolder::Exists(const QString &name) const {
    return QFile::exists(FilePath(name));
}
