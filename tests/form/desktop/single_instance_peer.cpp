// A program that holds the single-instance channel and nothing else: it prints its start
// number once it has one, "running" once it stands as the running instance, and ends with
// code 0 when a newer start asks it to close.
#include "desktop/single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool closed = false;
    const quint64 number = ClaimSingleInstance(
        QStringLiteral("ruvo-peer"),
        [&closed] {
            closed = true;
            QCoreApplication::exit(0);
        },
        [] {
            std::printf("running\n");
            std::fflush(stdout);
        });
    std::printf("start %llu\n", static_cast<unsigned long long>(number));
    std::fflush(stdout);
    return closed ? 0 : app.exec();
}
