/*
 * Sets up and drives real runs of the built program. ProgramInstall owns three temporary folders:
 * the program's folder, a folder to start it from, and a home that is also XDG_RUNTIME_DIR. From
 * them it derives every path and the environment of each start, and its channel methods connect to
 * the single-instance socket named after that home. RealProgram starts the program in its
 * constructor, polls the register or the standard-error log while the program runs, and kills it
 * in its destructor. RealProgram keeps a reference to its install, which must therefore outlive
 * it.
 */
#include "real_program.h"

#include "desktop/single_instance.h"
#include "support/register_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

ProgramInstall::ProgramInstall(const Placement &placement) : placement_(placement) {
    // Needed when the program lives in ~/.local/share/ruvo under the fresh home, which does not
    // exist yet.
    QDir().mkpath(ProgramFolder());
    EXPECT_TRUE(QFile::copy(QStringLiteral(RUVO_EXECUTABLE), Program()));
    if (placement.registerBesideProgram) {
        // The fixture goes out of scope at the end of this block, before any start.
        RegisterFixture register_(BesideProgram());
        // A stale stored count: only a start over this file refreshes it.
        register_.AddRow(QStringLiteral("A"), 52, 0);
    }
}

QString ProgramInstall::ProgramFolder() const {
    return placement_.installedInDataFolder ? LocalShare() : folder_.path();
}

QString ProgramInstall::Program() const {
    return QDir(ProgramFolder()).filePath(QStringLiteral("ruvo"));
}

QString ProgramInstall::BesideProgram() const {
    return QDir(ProgramFolder()).filePath(QStringLiteral("dat.sqlite"));
}

QString ProgramInstall::OwnDataHome() const {
    return home_.filePath(QStringLiteral("data"));
}

QString ProgramInstall::LocalShare() const {
    return home_.filePath(QStringLiteral(".local/share/ruvo"));
}

// For example, DataHome::Own without a register beside the program gives <home>/data/ruvo, while
// Unset and Relative both give ~/.local/share/ruvo.
QString ProgramInstall::ExpectedFolder() const {
    if (placement_.registerBesideProgram) return ProgramFolder();
    return placement_.dataHome == DataHome::Own ? QDir(OwnDataHome()).filePath(QStringLiteral("ruvo"))
                                                : LocalShare();
}

QString ProgramInstall::RegisterPath() const {
    return QDir(ExpectedFolder()).filePath(QStringLiteral("dat.sqlite"));
}

QProcessEnvironment ProgramInstall::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home_.path());
    // SendToChannel names the channel after this same home folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    // Removed first so that the runner's own value never reaches an Unset or Relative placement.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    if (placement_.dataHome == DataHome::Own) env.insert(QStringLiteral("XDG_DATA_HOME"), OwnDataHome());
    if (placement_.dataHome == DataHome::Relative)
        env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data"));
    return env;
}

void ProgramInstall::Start(QProcess &process, const QStringList &arguments,
                           const QProcessEnvironment &extra) const {
    QProcessEnvironment environment = Environment();
    // Keys in extra replace the same keys of the base environment.
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    // Starting from a folder of its own shows whether a register would be made in the working
    // directory.
    process.setWorkingDirectory(StartDirectory());
    process.start(Program(), arguments);
    EXPECT_TRUE(process.waitForStarted());
}

bool ProgramInstall::ChannelHeld() const {
    return SendToChannel({}); // a bare connection, sending nothing: the holder takes it for no request
}

bool ProgramInstall::SendToChannel(const QByteArray &line) const {
    const QByteArray name = SingleInstanceServerName(QStringLiteral("ruvo"), home_.path()).toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the value-initialisation, which places the name in Linux's
    // abstract namespace; the name is copied from byte 1 on.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The length covers the leading zero byte and the name with no terminating zero, since an
    // abstract name is exactly as long as the length given.
    const bool held = ::connect(fd, reinterpret_cast<const sockaddr *>(&address),
                                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()))) == 0;
    // MSG_NOSIGNAL keeps a holder that has closed from raising SIGPIPE in the test. An empty line
    // sends zero bytes, which equals its size, so a bare connection counts as sent.
    const bool sent = held && ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
    ::close(fd);
    return sent;
}

bool ProgramInstall::WaitForChannelHeld() const {
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 20 s, then answers with one last check.
    while (!ChannelHeld() && waited.elapsed() < 20000)
        QThread::msleep(50);
    return ChannelHeld();
}

RealProgram::RealProgram(const ProgramInstall &install, bool timed) : install_(install) {
    // Timed runs forward only standard output and keep standard error readable for Moments; other
    // runs pass both through.
    process_.setProcessChannelMode(timed ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
    QProcessEnvironment extra;
    if (timed) extra.insert(QStringLiteral("RUVO_MOMENTS"), QStringLiteral("1"));
    install.Start(process_, {}, extra);
}

int RealProgram::Moments(const QString &pattern) {
    // A zero timeout lets QProcess take in output already waiting, without blocking.
    process_.waitForReadyRead(0);
    // Appended rather than replaced, so each call counts from the start of the run.
    errors_ += QString::fromUtf8(process_.readAllStandardError());
    // The pattern is inserted as regular-expression text: "heard from start \\d+" matches a line
    // such as "ruvo: moment heard from start 1234 5".
    const QRegularExpression line(QStringLiteral("^ruvo: moment %1 \\d+$").arg(pattern),
                                  QRegularExpression::MultilineOption);
    int count = 0;
    for (QRegularExpressionMatchIterator it = line.globalMatch(errors_); it.hasNext(); it.next())
        ++count;
    return count;
}

RealProgram::~RealProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool RealProgram::WaitForRegister() {
    // The end-request handling is in place before the form is created, so a signal from
    // then on is handled whenever the loop gets to it.
    const auto done = [&] {
        // Without a prepared register, its existence is enough. With one, row A must read 52
        // instead of the stored 0, which only a start's refresh writes.
        if (!install_.RegisterBesideProgram()) return QFile::exists(install_.RegisterPath());
        return RegisterFixture(install_.RegisterPath()).DayCount(QStringLiteral("A")) == 52;
    };
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
        // A program that has already ended will never make the register, so the wait stops early.
        if (process_.state() == QProcess::NotRunning) return false;
        QThread::msleep(50);
    }
    return done();
}

QString RealProgram::WorkingDirectory() const {
    // Linux's /proc link to the process's current folder.
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(process_.processId())).canonicalFilePath();
}

bool RealProgram::EndsWithCodeZero() {
    // The program has already ended, or it ends within 20 s; a death by signal gives CrashExit and
    // fails.
    const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(20000);
    return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}
