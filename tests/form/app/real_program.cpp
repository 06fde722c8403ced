#include "real_program.h"

#include "desktop/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

ProgramInstall::ProgramInstall() {
    EXPECT_TRUE(QFile::copy(QStringLiteral(RUVO_EXECUTABLE), Program()));
    // The user's data folder, where a program with no register beside it keeps one.
    QDir().mkpath(QFileInfo(RegisterPath()).path());
}

QString ProgramInstall::Program() const {
    return QDir(folder_.path()).filePath(QStringLiteral("ruvo"));
}

QString ProgramInstall::RegisterPath() const {
    return QDir(home_.path()).filePath(QStringLiteral("data/ruvo/dat.sqlite"));
}

QProcessEnvironment ProgramInstall::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home_.path()).filePath(QStringLiteral("data")));
    return env;
}

bool ProgramInstall::ChannelHeld() const {
    // A bare connection, sending nothing: the holder takes it for no request.
    const QByteArray name = SingleInstanceServerName(QStringLiteral("ruvo"), home_.path()).toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool held = ::connect(fd, reinterpret_cast<const sockaddr *>(&address),
                                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()))) == 0;
    ::close(fd);
    return held;
}

bool ProgramInstall::WaitForChannelHeld() const {
    QElapsedTimer waited;
    waited.start();
    while (!ChannelHeld() && waited.elapsed() < 20000)
        QThread::msleep(50);
    return ChannelHeld();
}

RealProgram::RealProgram(const ProgramInstall &install) : install_(install) {
    process_.setProcessEnvironment(install.Environment());
    process_.setWorkingDirectory(install.StartDirectory());
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(install.Program(), {});
    EXPECT_TRUE(process_.waitForStarted());
}

RealProgram::~RealProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool RealProgram::WaitForRegister() {
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(install_.RegisterPath()) && waited.elapsed() < 20000) {
        if (process_.state() == QProcess::NotRunning) return false;
        QThread::msleep(50);
    }
    // The end-request handling is in place before the form is created, so a signal from
    // now on is handled whenever the loop gets to it.
    return QFile::exists(install_.RegisterPath());
}

bool RealProgram::EndsWithCodeZero() {
    const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(20000);
    return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}
