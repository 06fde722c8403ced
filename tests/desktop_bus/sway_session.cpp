/*
 * Runs a sway desktop for tests: a dbus-daemon on a socket in a temporary runtime folder, sway on
 * its headless backend and, on demand, waybar, then queries them through swaymsg, gdbus and grim.
 * When the tests run as root, Start makes or reuses a system user and hands the three temporary
 * folders to it. From then on every program goes through AsUser, which wraps the command in
 * setpriv and in env -i, so only environment_ plus the caller's additions reach it. Start must
 * come first, since it fills environment_ with the bus address, the folders and, once sway is up,
 * WAYLAND_DISPLAY and SWAYSOCK. The destructor ends waybar, sway and the bus in that order.
 */
#include "sway_session.h"

#include "x_session.h" // ArtifactsFolder, ArtifactName, WaitUntil

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// The system user made when the tests run as root.
const QString kUser = QStringLiteral("ruvo-wayland");

// Waits up to 20 s and returns trimmed standard output, or an empty string when the program does
// not finish in time; it is also used just to run a command for its effect.
QString Output(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Walks both "nodes" and "floating_nodes" depth first; each match overwrites found, so the last
// one in walk order wins, and found stays empty when nothing matches.
void Collect(const QJsonObject &node, const QString &appId, std::optional<QJsonObject> &found) {
    if (node.value(QStringLiteral("app_id")).toString() == appId) found = node;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            Collect(child.toObject(), appId, found);
}

} // namespace

bool SwaySession::Available() {
    for (const char *tool : {"sway", "swaymsg", "waybar", "grim", "setpriv", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return false;
    return true;
}

SwaySession::SwaySession() = default;

// Ends the processes before the temporary folders, which are members destroyed afterwards, are
// removed.
SwaySession::~SwaySession() {
    waybar_.reset();
    sway_.reset();
    bus_.reset();
}

// For uid 999, gid 999 and Run("swaymsg", {"-t", "get_outputs"}) this gives setpriv --reuid=999
// --regid=999 --clear-groups -- env -i HOME=… PATH=/usr/bin:/bin … swaymsg -t get_outputs; without
// root the setpriv part is left out.
QStringList SwaySession::AsUser(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment) const {
    QProcessEnvironment all = environment_;
    // Keys in `environment` replace those of environment_ with the same name.
    all.insert(environment);
    QStringList command;
    if (!uid_.isEmpty())
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=") + uid_ << QStringLiteral("--regid=") + gid_
                << QStringLiteral("--clear-groups") << QStringLiteral("--");
    // env -i starts from an empty environment, so nothing from the test process leaks in.
    command << QStringLiteral("env") << QStringLiteral("-i");
    for (const QString &key : all.keys())
        command << key + QLatin1Char('=') + all.value(key);
    return command << program << arguments;
}

ProcessPointer SwaySession::Launch(const QString &program, const QStringList &arguments,
                                   const QProcessEnvironment &environment) const {
    const QStringList command = AsUser(program, arguments, environment);
    ProcessPointer process(new QProcess);
    process->start(command.front(), command.mid(1));
    // Only the wrapper has to start within 10 s; a program that cannot run shows up later as that
    // process ending.
    if (!process->waitForStarted(10000)) return nullptr;
    return process;
}

QString SwaySession::Run(const QString &program, const QStringList &arguments) const {
    const QStringList command = AsUser(program, arguments, {});
    return Output(command.front(), command.mid(1));
}

// Only as root; otherwise the files already belong to the running user.
void SwaySession::HandOver(const QString &path) const {
    if (!uid_.isEmpty()) Output(QStringLiteral("chown"), {QStringLiteral("-R"), uid_ + QLatin1Char(':') + gid_, path});
}

bool SwaySession::Start() {
    // sway refuses to run as root, so every process runs as kUser instead; useradd runs only when
    // id finds no such user.
    if (geteuid() == 0) {
        if (Output(QStringLiteral("id"), {QStringLiteral("-u"), kUser}).isEmpty())
            Output(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                               QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), kUser});
        uid_ = Output(QStringLiteral("id"), {QStringLiteral("-u"), kUser});
        gid_ = Output(QStringLiteral("id"), {QStringLiteral("-g"), kUser});
        if (uid_.isEmpty()) {
            error_ = QStringLiteral("cannot make the user ") + kUser;
            return false;
        }
        // The folders were made by root and must pass to the user before anything is written in
        // them.
        for (const QTemporaryDir *dir : {&runtime_, &home_, &folder_})
            HandOver(dir->path());
    }
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The bus socket lives in the runtime folder, so its address is known before the daemon
    // starts.
    const QString bus = QStringLiteral("unix:path=") + runtime_.path() + QStringLiteral("/bus");
    // PATH is given explicitly because env -i clears it.
    environment_.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment_.insert(QStringLiteral("HOME"), home_.path());
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/.config"));
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/.local/share"));
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    environment_.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));

    bus_ = Launch(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + bus});
    const QString config = runtime_.path() + QStringLiteral("/sway.conf");
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        // A single headless output at 1280x800; the screenshots are taken of this output.
        file.write("output HEADLESS-1 resolution 1280x800\n");
    }
    HandOver(config);
    sway_ = Launch(QStringLiteral("sway"), {QStringLiteral("-c"), config},
                   [] {
                       QProcessEnvironment headless;
                       headless.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
                       headless.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
                       headless.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
                       return headless;
                   }());
    if (!bus_ || !sway_) {
        error_ = QStringLiteral("dbus-daemon or sway did not start");
        return false;
    }
    QString socket, ipc;
    WaitUntil(
        [&] {
            const QDir run(runtime_.path());
            // QDir::System is needed because sockets are not ordinary files; for "wayland-1" and
            // "wayland-1.lock" the socket becomes "wayland-1".
            const QStringList waylands = run.entryList({QStringLiteral("wayland-*")}, QDir::System);
            const QStringList ipcs = run.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            for (const QString &name : waylands)
                if (!name.endsWith(QLatin1String(".lock"))) socket = name;
            if (!ipcs.isEmpty()) ipc = run.filePath(ipcs.front());
            return !socket.isEmpty() && !ipc.isEmpty();
        },
        20000);
    if (socket.isEmpty() || ipc.isEmpty()) {
        // Only the last 2000 bytes of sway's standard error go into the message.
        error_ = QStringLiteral("sway made no socket: ") + QString::fromUtf8(sway_->readAllStandardError().right(2000));
        return false;
    }
    environment_.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    environment_.insert(QStringLiteral("SWAYSOCK"), ipc);
    // Sockets on disk do not mean sway answers yet; Start succeeds once get_outputs prints
    // anything.
    return WaitUntil([&] { return !Run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_outputs")}).isEmpty(); }, 20000);
}

// Needs a successful Start for environment_; the panel counts as up when the watcher's
// IsStatusNotifierHostRegistered reply, printed by gdbus as "(<true>,)", contains "true".
bool SwaySession::StartWaybar() {
    const QString config = runtime_.path() + QStringLiteral("/waybar.json");
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],)"
                   R"( "tray": {"icon-size": 22, "spacing": 4}})");
    }
    HandOver(config);
    waybar_ = Launch(QStringLiteral("waybar"), {QStringLiteral("-c"), config});
    const bool up = waybar_ && WaitUntil([&] {
        return Run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                             QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
                                             QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"),
                                             QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                             QStringLiteral("org.kde.StatusNotifierWatcher"),
                                             QStringLiteral("IsStatusNotifierHostRegistered")})
            .contains(QStringLiteral("true"));
    }, 20000);
    if (!up) error_ = QStringLiteral("waybar brought no tray");
    return up;
}

void SwaySession::StopWaybar() {
    // The deleter ends waybar, so its watcher and host leave the bus.
    waybar_.reset();
}

// A failed swaymsg gives empty text, a null document and an empty object, so the result stays
// empty.
std::optional<QJsonObject> SwaySession::Window(const QString &appId) const {
    const QJsonDocument tree = QJsonDocument::fromJson(
        Run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8());
    std::optional<QJsonObject> found;
    Collect(tree.object(), appId, found);
    return found;
}

QStringList SwaySession::TrayItems() const {
    // gdbus prints the list as "(<[':1.23/StatusNotifierItem']>,)"; the pattern takes each quoted
    // run, here ":1.23/StatusNotifierItem", and an empty list or a failed call gives no items.
    const QString reply = Run(QStringLiteral("gdbus"),
                              {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
                               QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"),
                               QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("RegisteredStatusNotifierItems")});
    QStringList items;
    for (auto it = QRegularExpression(QStringLiteral("'([^']+)'")).globalMatch(reply); it.hasNext();)
        items << it.next().captured(1);
    return items;
}

QString SwaySession::Screenshot(const QString &label) const {
    // grim runs as the session's user, so it writes into the user's runtime folder before the file
    // is copied out.
    const QString inFolder = runtime_.path() + QStringLiteral("/shot.png");
    Run(QStringLiteral("grim"), {inFolder});
    const QString file = QDir(ArtifactsFolder()).filePath(ArtifactName(label));
    // QFile::copy does not overwrite, so any earlier file of that name is removed first; the path
    // is returned even if the copy failed.
    QFile::remove(file);
    QFile::copy(inFolder, file);
    return file;
}
