// A desktop whose tray is a D-Bus one (a StatusNotifierWatcher with a host, on a session bus
// of the test's own): ruvo's item serves its menu over D-Bus, with the tray menu's items in
// order and the check mark, and choosing an item there does what the menu does; Activate (a
// left click on the item) brings the window back. Read as a tray reads it, with gdbus.
#include "desktop_test.h"
#include "private_session.h"

#include <QRegularExpression>

namespace {

class DBusTray : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(bus.StartBus()) << bus.Error().toStdString();
        WriteRows({});
    }

    QProcessEnvironment BusEnvironment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    // Calls a method as a tray does; gdbus's answer in GVariant text.
    QString Call(const QString &service, const QString &path, const QString &method,
                 const QStringList &arguments) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                service, QStringLiteral("--object-path"), path, QStringLiteral("--method"),
                                method, QStringLiteral("--")} +
                        arguments);
        if (!gdbus.waitForFinished(20000)) return {};
        return QString::fromUtf8(gdbus.readAllStandardOutput()) +
               QString::fromUtf8(gdbus.readAllStandardError());
    }

    // The item the watcher was told of: "<service>/<path>".
    QString WaitForItem(QProcess &watcher) {
        QByteArray printed;
        WaitUntil([&] {
            printed += watcher.readAllStandardOutput();
            return printed.contains("item ");
        });
        const qsizetype at = printed.indexOf("item ");
        return at < 0 ? QString() : QString::fromUtf8(printed.mid(at + 5).split('\n').front());
    }

    PrivateSession bus;
};

TEST_F(DBusTray, TheItemServesTheTrayMenuAndActivateRestores) {
    const auto watcher = bus.StartWatcher(true);
    ASSERT_TRUE(watcher);
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    const QString item = WaitForItem(*watcher);
    ASSERT_FALSE(item.isEmpty()) << "no item registered: " << ruvo->Output().toStdString();
    const QString service = item.section(QLatin1Char('/'), 0, 0);
    const QString itemPath = QLatin1Char('/') + item.section(QLatin1Char('/'), 1);

    const QString menuReply = Call(service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                   {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    const QRegularExpressionMatch menuPath =
        QRegularExpression(QStringLiteral("objectpath '([^']+)'")).match(menuReply);
    ASSERT_TRUE(menuPath.hasMatch()) << menuReply.toStdString();
    ASSERT_NE(menuPath.captured(1), QStringLiteral("/NO_DBUSMENU")) << "the item serves no menu";

    const QString layout =
        Call(service, menuPath.captured(1), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
             {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    QStringList labels;
    std::map<QString, QString> ids;
    const QRegularExpression entry(QStringLiteral("\\((\\d+), \\{([^}]*)\\}"));
    for (auto it = entry.globalMatch(layout); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch label =
            QRegularExpression(QStringLiteral("'label': <'([^']*)'>")).match(m.captured(2));
        if (!label.hasMatch()) continue;
        labels << label.captured(1);
        ids[label.captured(1)] = m.captured(1);
        if (label.captured(1).contains(QStringLiteral("登录时启动")))
            EXPECT_TRUE(m.captured(2).contains(QStringLiteral("'toggle-type': <'checkmark'>")))
                << m.captured(2).toStdString();
    }
    ASSERT_GE(labels.size(), 4) << layout.toStdString();
    EXPECT_EQ(labels.mid(0, 2), (QStringList{QStringLiteral("导入…"), QStringLiteral("导出…")}))
        << layout.toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("登录时启动"))) << layout.toStdString();
    EXPECT_EQ(labels.last(), QStringLiteral("退出")) << layout.toStdString();

    // A left click on the item: the window, narrowed by "1", comes back.
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window);
    Call(service, itemPath, QStringLiteral("org.kde.StatusNotifierItem.Activate"),
         {QStringLiteral("0"), QStringLiteral("0")});
    EXPECT_TRUE(WaitForMapped(*window)) << "Activate did not bring the window back";

    // "退出" chosen in the tray's own menu ends the program.
    Call(
        service, menuPath.captured(1), QStringLiteral("com.canonical.dbusmenu.Event"),
        {ids[QStringLiteral("退出")], QStringLiteral("clicked"), QStringLiteral("<0>"), QStringLiteral("0")});
    EXPECT_EQ(ruvo->WaitForExit(), 0);
}

// The D-Bus tray goes away: nothing would bring a narrowed window back, so ruvo falls back
// to an ordinary window with a task-bar button, as when an X tray goes.
TEST_F(DBusTray, ATrayThatGoesAwayLeavesTheWindowWithATaskbarButton) {
    auto watcher = bus.StartWatcher(true);
    ASSERT_TRUE(watcher);
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    ASSERT_FALSE(WaitForItem(*watcher).isEmpty()) << ruvo->Output().toStdString();
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(session->WmState(*window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) ||
                !session->Info(*window)->viewable);

    // Narrowed by "1", it goes to its task-bar button, minimised.
    watcher.reset();
    EXPECT_TRUE(WaitUntil([&] {
        const QStringList states = session->WmState(*window);
        return !states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
               states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    })) << "no task-bar button once the tray went: "
        << session->WmState(*window).join(' ').toStdString();
}

} // namespace
