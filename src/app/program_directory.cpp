#include "app/program_directory.h"

#include "app/Unit1.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString chosenDirectory;
}

QString ProgramDirectory() {
    return chosenDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : chosenDirectory;
}

void SetProgramDirectory(const QString &directory) {
    chosenDirectory = directory;
}

// The register is looked for in the working directory, so it must be the program's own
// whatever folder the program was started from. A failure leaves the inherited one.
void TForm1::ChangeToProgramDirectory() {
    QDir::setCurrent(ProgramDirectory());
}
