// A program that holds the single-instance channel and nothing else: it
// prints "running" once it stands as the running instance and ends with code
// 0 when a later start asks it to close.
#include "desktop/single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ClaimSingleInstance(QStringLiteral("ruvo-peer"), [] { QCoreApplication::exit(0); });
    std::printf("running\n");
    std::fflush(stdout);
    return app.exec();
}
