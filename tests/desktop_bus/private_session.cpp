/*
 * Starts and stops the test's own dbus-daemon, a headless weston compositor and a
 * StatusNotifierWatcher helper, and points this process's environment at them. The constructor
 * makes a private runtime folder and exports it as XDG_RUNTIME_DIR, where weston puts its socket,
 * so it comes before StartWayland. StartBus and StartWayland each set the variables that lead
 * clients to their process only once it has shown it is ready, and leave a message in error_ when
 * it is not. StartWatcher starts a process that inherits this environment, so it belongs after
 * StartBus. Every process ends through Stop, and the destructor ends the compositor before the
 * bus.
 */
#include "private_session.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QThread>

namespace {
// Asks the process to end, waits up to 5 s, then kills it and waits again, so it has ended before
// its QProcess is deleted.
void Stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
} // namespace

PrivateSession::PrivateSession() {
    // The XDG base directory rules expect the runtime folder to be readable, writable and
    // searchable by its owner alone.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set in this process so weston and every child started later inherit it.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
}

PrivateSession::~PrivateSession() {
    Stop(compositor_);
    Stop(bus_);
}

bool PrivateSession::WaylandAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() &&
           QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"));
}

bool PrivateSession::StartBus() {
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    // With --print-address=1 the daemon writes its address to standard output, so the first
    // readable output carries it.
    if (!bus_.waitForStarted(10000) || !bus_.waitForReadyRead(20000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + bus_.readAllStandardError();
        return false;
    }
    // trimmed() drops the newline; an empty line makes StartBus fail, though the variable is set
    // anyway.
    const QByteArray address = bus_.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return !address.isEmpty();
}

bool PrivateSession::StartWayland() {
    const QString socket = QStringLiteral("wayland-ruvo-test");
    compositor_.setStandardOutputFile(QProcess::nullDevice());
    compositor_.setStandardErrorFile(QProcess::nullDevice());
    compositor_.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                       QStringLiteral("--idle-time=0"), QStringLiteral("--width=1024"),
                       QStringLiteral("--height=768")});
    if (!compositor_.waitForStarted(10000)) {
        error_ = QStringLiteral("weston did not start");
        return false;
    }
    const QString path = QDir(runtime_.path()).filePath(socket);
    // Weston makes its socket in the runtime folder exported by the constructor; 200 rounds of 100
    // ms allow about 20 s.
    for (int round = 0; round < 200 && !QFile::exists(path); ++round)
        QThread::msleep(100);
    if (!QFile::exists(path)) {
        error_ = QStringLiteral("weston made no socket");
        return false;
    }
    qputenv("WAYLAND_DISPLAY", socket.toLocal8Bit());
    // Clearing DISPLAY keeps clients from falling back to an X server; these variables only affect
    // Qt applications created afterwards.
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    return true;
}

// Deleter for ProcessPointer, so a returned null or a dropped pointer always ends its process.
void StopProcess::operator()(QProcess *process) const {
    Stop(*process);
    delete process;
}

ProcessPointer PrivateSession::StartWatcher(bool host) {
    ProcessPointer watcher(new QProcess);
    watcher->start(QStringLiteral(SNI_WATCHER), host ? QStringList{QStringLiteral("--host")} : QStringList{});
    if (!watcher->waitForStarted(10000)) return nullptr;
    QByteArray printed;
    // Output is collected across reads because "ready\n" can arrive split; after 200 rounds of up
    // to 100 ms without it, the watcher is dropped and stopped.
    for (int round = 0; round < 200 && !printed.contains("ready\n"); ++round) {
        watcher->waitForReadyRead(100);
        printed += watcher->readAllStandardOutput();
    }
    return printed.contains("ready\n") ? std::move(watcher) : nullptr;
}
