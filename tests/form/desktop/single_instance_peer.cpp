// A program that holds the single-instance channel and nothing else: it prints its start
// number once it has one, "running" once it stands as the running instance, and ends with
// code 0 when a newer start asks it to close; with "--linger <ms>" it goes on that long after
// answering, as an instance finishing a save or an import does.
#include "desktop/single_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int lingerMs =
        arguments.size() == 3 && arguments[1] == QLatin1String("--linger") ? arguments[2].toInt() : 0;
    bool closed = false;
    const quint64 number = ClaimSingleInstance(
        QStringLiteral("ruvo-peer"),
        [&closed, lingerMs] {
            if (lingerMs > 0) {
                std::printf("lingering\n");
                std::fflush(stdout);
                QTimer::singleShot(lingerMs, [] { QCoreApplication::exit(0); });
                return;
            }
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
