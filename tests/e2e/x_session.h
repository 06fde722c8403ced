#pragma once

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using XWindow = unsigned long;

// The longest a wait on the desktop or the program lasts. Generous, since test
// machines are often loaded; a wait that succeeds returns as soon as it can.
inline constexpr int waitMs = 30000;

// What xwininfo tells of a window.
struct XWindowInfo {
    QRect geometry; // absolute position and size
    bool viewable = false;
};

// An icon docked in the tray, as the tray's child window.
struct DockedIcon {
    XWindow window = 0;
    QRect geometry; // absolute
    qint64 pid = 0; // of the program that owns it (_NET_WM_PID)
    QPoint Centre() const { return geometry.center(); }
};

// A desktop on a real X server for the length of a test: Xvfb, a window
// manager (openbox) and, when asked, a tray (trayer). HOME and the XDG folders
// lie in a temporary folder, since openbox and trayer write there. Programs
// started on it get Environment(); the tools (xdotool, xprop, xwininfo,
// import) run with it too.
class XSession {
  public:
    // Whether Xvfb is installed. Its absence fails a test, as that of any other part does.
    static bool Available();

    explicit XSession(QSize screen = {1024, 768});
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // False when a part did not come up; Error() says which.
    bool StartWindowManager();
    bool StartTray();
    void StopTray();
    const QString &Error() const { return error_; }

    QSize Screen() const { return screen_; }
    QString Display() const { return display_; }
    QString Home() const;
    QProcessEnvironment Environment() const { return environment_; }

    // Runs a tool on this desktop; its standard output, empty on failure.
    QString Tool(const QString &program, const QStringList &arguments) const;

    // Windows by exact title, mapped or not; only those of `pid` when given.
    std::vector<XWindow> FindWindows(const QString &title, qint64 pid = 0) const;
    std::optional<XWindowInfo> Info(XWindow window) const;
    // The atoms of a property such as _NET_WM_WINDOW_TYPE, as xprop prints them.
    QStringList Atoms(XWindow window, const QString &property) const;
    QStringList WmState(XWindow window) const { return Atoms(window, QStringLiteral("_NET_WM_STATE")); }
    // Visible windows of a process, top-level ones first.
    std::vector<XWindow> VisibleWindows(qint64 pid) const;

    // The tray's panel and the icons docked in it.
    std::optional<XWindow> TrayPanel() const;
    std::vector<DockedIcon> DockedIcons() const;
    std::optional<DockedIcon> DockedIconOf(qint64 pid) const;
    // The icon of `pid` once it is shown and has settled in its place, ready for a click.
    std::optional<DockedIcon> WaitForDockedIcon(qint64 pid, int timeoutMs = waitMs) const;

    // Input as a user gives it.
    void Click(QPoint at, int button = 1) const;
    void MoveMouse(QPoint to) const;
    void Type(const QString &text) const;
    void Key(const QString &keys) const;

    // Saves the screen, or a rectangle of it, under the artefacts folder; returns the file.
    QString Screenshot(const QString &name, std::optional<QRect> area = std::nullopt) const;

  private:
    bool Launch(QProcess &process, const QString &program, const QStringList &arguments);
    bool StartServer();
    // A window's children with their absolute rectangles.
    std::vector<std::pair<XWindow, QRect>> Children(XWindow parent) const;
    void Stop(QProcess &process);

    QSize screen_;
    QTemporaryDir home_;
    QString display_;
    QString error_;
    QProcessEnvironment environment_;
    QProcess server_, windowManager_, tray_;
};

// A point inside the last (first) item of a pop-up menu lying at `menu`: items are a dozen pixels
// high or more, and the menu's frame a few pixels.
inline QPoint LastMenuItem(const QRect &menu) {
    return {menu.center().x(), menu.bottom() - 8};
}
inline QPoint FirstMenuItem(const QRect &menu) {
    return {menu.center().x(), menu.top() + 8};
}

// Polls `condition` until it holds or `timeoutMs` passed; true when it held.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = waitMs);

// The folder screenshots go to (under the build folder), created on demand.
QString ArtifactsFolder();

// A file name for an artefact of the running test: Suite_Test_label.png.
QString ArtifactName(const QString &label);

// A run may leave the end-to-end tests out on purpose, with RUVO_SKIP_E2E=1: they then skip
// and say why, and ctest counts them as skipped. Nothing else skips them: without Xvfb they fail.
bool EndToEndSkippedOnRequest();
inline constexpr char kEndToEndSkipped[] = "RUVO_SKIP_E2E=1: end-to-end tests left out on request";
inline constexpr char kNoXvfb[] = "Xvfb is not installed: end-to-end tests need a real X server "
                                  "(scripts/setup installs it; RUVO_SKIP_E2E=1 leaves them out)";

// The first step of an end-to-end test's set-up.
#define RUVO_NEED_X_SERVER()                                                                                 \
    do {                                                                                                     \
        if (EndToEndSkippedOnRequest()) GTEST_SKIP() << kEndToEndSkipped;                                    \
        ASSERT_TRUE(XSession::Available()) << kNoXvfb;                                                       \
    } while (false)
