/*
 * Runs a private X desktop for end-to-end tests and reads and drives it through command-line
 * tools. The constructor builds an environment cut off from the user's own session, with its own
 * home and runtime folder, then starts Xvfb, which picks a free display. openbox and trayer are
 * started on request, and the destructor stops all three in reverse order. Every query and input
 * goes through Tool, which runs xdotool, xwininfo, xprop or import in that environment and returns
 * standard output, or nothing on failure. Callers parse that text and poll with WaitUntil until
 * the desktop settles.
 */
#include "x_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Servers and tools get the same time to start or finish as the tests' general waits.
constexpr int startMs = waitMs;

// The tools take window ids in this form: 4194320 becomes 0x400010.
QString Hex(XWindow window) {
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

// Base 0 lets toULong read decimal or 0x-prefixed ids. Lines that are not numbers are dropped, so
// an empty or failed tool run yields no windows.
std::vector<XWindow> ParseWindowIds(const QString &lines) {
    std::vector<XWindow> windows;
    for (const QString &line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        const XWindow window = line.trimmed().toULong(&ok, 0);
        if (ok) windows.push_back(window);
    }
    return windows;
}

} // namespace

// The condition is checked before any sleep, so one that already holds returns at once. Otherwise
// it polls every 50 ms and gives up only once more than timeoutMs has passed with the condition
// still false; a 2000 ms limit allows about 40 rounds.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        // A test that runs a Qt application in-process keeps it responsive while it waits.
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return true;
}

// The folder is made on each call, so a screenshot can be written however early it is taken.
QString ArtifactsFolder() {
    const QString folder = QStringLiteral(RUVO_E2E_ARTIFACTS);
    QDir().mkpath(folder);
    return folder;
}

// Outside a running test the label is used alone. Every character other than letters, digits,
// underscore, dot and minus becomes an underscore, so a parameterised suite
// "Ends/EndWithATypedName" gives "Ends_EndWithATypedName_<test>_<label>.png".
QString ArtifactName(const QString &label) {
    const auto *test = testing::UnitTest::GetInstance()->current_test_info();
    QString name =
        test ? QStringLiteral("%1_%2_%3").arg(test->test_suite_name(), test->name(), label) : label;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return name + QStringLiteral(".png");
}

// Only Xvfb is looked for here. When openbox, trayer or a tool is missing, its start sets error_
// or its run gives empty output.
bool XSession::Available() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool EndToEndSkippedOnRequest() {
    return qgetenv("RUVO_SKIP_E2E") == "1";
}

XSession::XSession(QSize screen) : screen_(screen) {
    const QString home = home_.path();
    environment_ = QProcessEnvironment::systemEnvironment();
    // Variables that would tie a started program to the user's own display authority, bus, session
    // or desktop theme are removed. Home and the XDG folders then move under the temporary home,
    // so settings and caches stay within this desktop.
    for (const char *name : {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER",
                             "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP"})
        environment_.remove(QString::fromLatin1(name));
    environment_.insert(QStringLiteral("HOME"), home);
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment_.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // The runtime folder also sets the bounds of "one instance": each desktop has its own.
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // The permissions are narrowed to the owner, the mode a runtime folder is expected to have.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // With the xcb platform and a UTF-8 C locale, programs draw on Xvfb and decode local 8-bit
    // text as UTF-8 whatever the host's locale.
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // A failed start is not thrown. error_ holds the reason and display_ stays empty, which makes
    // StartWindowManager and StartTray refuse to launch.
    StartServer();
}

// Stopping in reverse of starting ends the tray and the window manager before the server they draw
// on.
XSession::~XSession() {
    Stop(tray_);
    Stop(windowManager_);
    Stop(server_);
}

QString XSession::Home() const {
    return home_.path();
}

// Each child gets the session's environment and the temporary home as its working folder. Only the
// start is awaited, and a failure is recorded in error_ with Qt's reason.
bool XSession::Launch(QProcess &process, const QString &program, const QStringList &arguments) {
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(home_.path());
    process.start(program, arguments);
    if (process.waitForStarted(startMs)) return true;
    error_ = program + QStringLiteral(" did not start: ") + process.errorString();
    return false;
}

bool XSession::StartServer() {
    // -displayfd 1: the server picks a free display and writes its number to standard output.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    if (!Launch(server_, QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen_.width()).arg(screen_.height()),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp")}))
        return false;
    QByteArray number;
    // Reads until a newline ends the number or the server exits. The wait's own result is not
    // needed, because the newline test below covers both a timeout and an early exit.
    WaitUntil(
        [&] {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
            return number.contains('\n') || server_.state() != QProcess::Running;
        },
        startMs);
    if (!number.contains('\n')) {
        error_ =
            QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        return false;
    }
    // Output "99\n" is trimmed to 99 and gives the display ":99", which every later child inherits
    // through DISPLAY.
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    environment_.insert(QStringLiteral("DISPLAY"), display_);
    return true;
}

bool XSession::StartWindowManager() {
    // Needs the display from StartServer. Without it nothing is launched.
    if (display_.isEmpty() || !Launch(windowManager_, QStringLiteral("openbox"), {})) return false;
    // A window manager announces itself on the root window.
    if (WaitUntil(
            [&] {
                // The wait also ends when openbox exits, so a crash is not waited out. The state
                // test after the wait tells the two cases apart.
                return windowManager_.state() != QProcess::Running ||
                       Tool(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                           .contains(QStringLiteral("window id"));
            },
            startMs) &&
        windowManager_.state() == QProcess::Running)
        return true;
    // One that gave up says why.
    error_ = windowManager_.state() == QProcess::Running
                 ? QStringLiteral("openbox did not take the screen")
                 : QStringLiteral("openbox ended on %1: %2")
                       .arg(display_, QString::fromLocal8Bit(windowManager_.readAllStandardError() +
                                                             windowManager_.readAllStandardOutput())
                                          .trimmed());
    return false;
}

// Launches a 120x32 panel at the bottom right. Success means only that its panel window can be
// found, not that any icon has docked.
bool XSession::StartTray() {
    if (display_.isEmpty() ||
        !Launch(tray_, QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                 QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                 QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                 QStringLiteral("32"), QStringLiteral("--transparent"), QStringLiteral("false")}))
        return false;
    if (WaitUntil([&] { return TrayPanel().has_value(); }, startMs)) return true;
    error_ = QStringLiteral("trayer did not show its panel");
    return false;
}

void XSession::StopTray() {
    Stop(tray_);
}

// Asks the process to end, then kills it after 3 s. A process that is not running is left alone,
// so the destructor may call this for ones never launched.
void XSession::Stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// A timeout, a crash or a nonzero exit gives an empty string, the same as a tool that printed
// nothing, so callers read empty output as nothing found. Standard error is not read.
QString XSession::Tool(const QString &program, const QStringList &arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(environment_);
    tool.start(program, arguments);
    if (!tool.waitForFinished(startMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::vector<XWindow> XSession::FindWindows(const QString &title, qint64 pid) const {
    // --all: every condition must hold (xdotool's default is any of them).
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--all")};
    // Without --all, xdotool lists windows matching either the process or the title.
    if (pid) arguments << QStringLiteral("--all") << QStringLiteral("--pid") << QString::number(pid);
    // The title is escaped and anchored, so only the whole title matches: "ruvo" does not match
    // "ruvo - 2".
    arguments << QStringLiteral("--name") << QStringLiteral("^%1$").arg(QRegularExpression::escape(title));
    return ParseWindowIds(Tool(QStringLiteral("xdotool"), arguments));
}

// --onlyvisible keeps only the process's mapped windows, and the name pattern .* accepts any
// title.
std::vector<XWindow> XSession::VisibleWindows(qint64 pid) const {
    return ParseWindowIds(Tool(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--all"),
                                QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(pid), QStringLiteral("--name"), QStringLiteral(".*")}));
}

// Each field is taken from xwininfo's labelled lines, and a missing label reads as 0 or as empty
// text. A failed run gives nullopt.
std::optional<XWindowInfo> XSession::Info(XWindow window) const {
    const QString text = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Hex(window)});
    auto field = [&](const QString &name) {
        const auto match = QRegularExpression(name + QStringLiteral(":\\s+(\\S+)")).match(text);
        return match.hasMatch() ? match.captured(1) : QString();
    };
    if (text.isEmpty()) return std::nullopt;
    XWindowInfo info;
    info.geometry = QRect(field(QStringLiteral("Absolute upper-left X")).toInt(),
                          field(QStringLiteral("Absolute upper-left Y")).toInt(),
                          field(QStringLiteral("Width")).toInt(), field(QStringLiteral("Height")).toInt());
    // Only IsViewable counts. IsUnMapped and IsUnviewable both read as not viewable.
    info.viewable = field(QStringLiteral("Map State")) == QStringLiteral("IsViewable");
    return info;
}

// Takes the text after the first '=' in xprop's output and splits it on commas, so "P(ATOM) = A,
// B" gives A and B. Output without '=' gives an empty list.
QStringList XSession::Atoms(XWindow window, const QString &property) const {
    const QString text = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), Hex(window), property});
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) return {};
    QStringList atoms = text.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
    for (QString &atom : atoms)
        atom = atom.trimmed();
    return atoms;
}

// trayer's panel is found by its class name, and when several match, the first listed is taken.
std::optional<XWindow> XSession::TrayPanel() const {
    const auto panels = ParseWindowIds(
        Tool(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$")}));
    if (panels.empty()) return std::nullopt;
    return panels.front();
}

// Each matching line gives the child's id and its absolute position and size; the offset relative
// to the parent is skipped. The sample line gives 0x400010 at 1001,737, 22x30.
std::vector<std::pair<XWindow, QRect>> XSession::Children(XWindow parent) const {
    // A child line: 0x400010 "name": ("res" "class")  22x30+0+0  +1001+737
    static const QRegularExpression child(QStringLiteral(
        "^\\s+(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    std::vector<std::pair<XWindow, QRect>> children;
    const QString text =
        Tool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), Hex(parent)});
    for (const QString &line : text.split(u'\n')) {
        const auto match = child.match(line);
        if (match.hasMatch())
            children.emplace_back(match.captured(1).toULong(nullptr, 16),
                                  QRect(match.captured(4).toInt(), match.captured(5).toInt(),
                                        match.captured(2).toInt(), match.captured(3).toInt()));
    }
    return children;
}

// Walks from the panel to its sockets and then to the icon windows inside each socket. The pid
// comes from _NET_WM_PID, and an icon without that property gets pid 0, since empty text converts
// to 0.
std::vector<DockedIcon> XSession::DockedIcons() const {
    std::vector<DockedIcon> icons;
    const auto panel = TrayPanel();
    if (!panel) return icons;
    // The tray embeds each icon's window in a socket window of its own.
    for (const auto &[socket, socketGeometry] : Children(*panel)) {
        for (const auto &[window, geometry] : Children(socket)) {
            const QString pid = Tool(QStringLiteral("xprop"),
                                     {QStringLiteral("-id"), Hex(window), QStringLiteral("_NET_WM_PID")});
            icons.push_back({window, geometry, pid.section(u'=', 1).trimmed().toLongLong()});
        }
    }
    return icons;
}

std::optional<DockedIcon> XSession::DockedIconOf(qint64 pid) const {
    for (const DockedIcon &icon : DockedIcons())
        if (icon.pid == pid) return icon;
    return std::nullopt;
}

// An icon counts only once two polls in a row see it viewable with the same geometry. A poll that
// finds it missing or unmapped clears last, so the two matching reads must follow each other. On a
// timeout nullopt is returned.
std::optional<DockedIcon> XSession::WaitForDockedIcon(qint64 pid, int timeoutMs) const {
    // The tray embeds, maps and then sizes an icon; a click before that is lost.
    std::optional<DockedIcon> settled, last;
    WaitUntil(
        [&] {
            auto icon = DockedIconOf(pid);
            const auto info = icon ? Info(icon->window) : std::nullopt;
            if (!info || !info->viewable) {
                last.reset();
                return false;
            }
            icon->geometry = info->geometry;
            if (last && last->geometry == icon->geometry) settled = icon;
            last = icon;
            return settled.has_value();
        },
        timeoutMs);
    return settled;
}

void XSession::MoveMouse(QPoint to) const {
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

// The move and the click share one xdotool run, so the button is pressed where the pointer was
// just moved.
void XSession::Click(QPoint at, int button) const {
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
          QStringLiteral("click"), QString::number(button)});
}

// Keys go to whichever window has the focus, with 30 ms between keystrokes.
void XSession::Type(const QString &text) const {
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// keys takes xdotool key names such as Return or Right.
void XSession::Key(const QString &keys) const {
    Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Captures the root window with import, cropped to area when one is given. +repage drops the
// crop's offset, so the picture starts at 0,0 and callers index it in the area's own coordinates.
// The path is returned whether or not import succeeded.
QString XSession::Screenshot(const QString &name, std::optional<QRect> area) const {
    const QString file = QDir(ArtifactsFolder()).filePath(name);
    QStringList arguments{QStringLiteral("-window"), QStringLiteral("root")};
    if (area)
        arguments << QStringLiteral("-crop")
                  << QStringLiteral("%1x%2+%3+%4")
                         .arg(area->width())
                         .arg(area->height())
                         .arg(area->x())
                         .arg(area->y())
                  << QStringLiteral("+repage");
    arguments << file;
    Tool(QStringLiteral("import"), arguments);
    return file;
}
