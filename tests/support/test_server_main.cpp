// Starts the server the tests of one ctest run share, or stops it and removes its folder.
//   ruvo_test_server start <file>   writes the connection string, then the folder, into <file>
//   ruvo_test_server stop <file>    stops the server <file> names and removes <file>
#include "throwaway_server.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <exception>

namespace {

// Stops a server an earlier run left behind (killed before its clean-up), if any.
void StopNamed(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    file.readLine();
    const QString folder = QString::fromUtf8(file.readLine()).trimmed();
    file.close();
    if (!folder.isEmpty() && QFile::exists(folder)) ThrowawayServer::Adopt(folder).reset();
    QFile::remove(path);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (qstrcmp(argv[1], "start") != 0 && qstrcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: %s start|stop <file>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    try {
        StopNamed(path);
        if (qstrcmp(argv[1], "stop") == 0) return 0;
        ThrowawayServer server;
        server.Start();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        QTextStream(&file) << server.BaseConnection() << '\n' << server.Folder() << '\n';
        file.close();
        server.Release();
        std::printf("%s\n", qPrintable(server.BaseConnection()));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
