// A desktop whose tray is a D-Bus one (a StatusNotifierWatcher with a host, on a session bus
// of the test's own): ruvo's item serves its menu over D-Bus, with the tray menu's items in
// order and the check mark, and choosing an item there does what the menu does; Activate (a
// left click on the item) brings the window back; a D-Bus tray that starts after ruvo gets
// the item too. Read as a tray reads it, with gdbus.
#include "desktop_test.h"
#include "menu_host.h"
#include "menu_layout.h"
#include "private_session.h"
#include "support/notebook_pixels.h"
#include "window_places.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString kHidden = QStringLiteral("_NET_WM_STATE_HIDDEN"); // minimised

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
        environment.insert(QStringLiteral("RUVO_MOMENTS"), QStringLiteral("1"));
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
    QString WaitForItem(QProcess &watcher, int timeoutMs = waitMs) {
        QByteArray printed;
        WaitUntil(
            [&] {
                printed += watcher.readAllStandardOutput();
                return printed.contains("item ");
            },
            timeoutMs);
        const qsizetype at = printed.indexOf("item ");
        return at < 0 ? QString() : QString::fromUtf8(printed.mid(at + 5).split('\n').front());
    }

    // An item as the watcher names it, "<service>/<path>", and the menu it serves.
    struct Item {
        QString service, path, menu;
    };
    Item ItemOf(const QString &named) {
        Item item{named.section(QLatin1Char('/'), 0, 0), QLatin1Char('/') + named.section(QLatin1Char('/'), 1), {}};
        const QString reply = Call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                   {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        const QRegularExpressionMatch menu = QRegularExpression(QStringLiteral("objectpath '([^']+)'")).match(reply);
        EXPECT_TRUE(menu.hasMatch()) << reply.toStdString();
        item.menu = menu.captured(1);
        return item;
    }

    // The menu's labelled entries in order, those of submenus among them.
    std::vector<MenuEntry> MenuEntries(const Item &item) {
        const QString layout = Call(item.service, item.menu, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                    {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
        const std::vector<MenuEntry> entries = Labelled(MenuEntriesOf(layout));
        if (entries.empty()) ADD_FAILURE() << "no menu entries: " << layout.toStdString();
        return entries;
    }
    static std::vector<MenuEntry> Labelled(const std::vector<MenuEntry> &entries) {
        std::vector<MenuEntry> labelled;
        for (const MenuEntry &entry : entries)
            if (!entry.separator) labelled.push_back(entry);
        return labelled;
    }

    // The tray menu's items, in order, with the check mark; returns the identifier of 退出.
    QString CheckTrayMenu(const Item &item) {
        EXPECT_NE(item.menu, QStringLiteral("/NO_DBUSMENU")) << "the item serves no menu";
        QStringList labels;
        QString quit;
        for (const MenuEntry &entry : MenuEntries(item)) {
            labels << entry.label;
            if (entry.label == QStringLiteral("退出")) quit = QString::number(entry.id);
            if (entry.label == QStringLiteral("登录时启动")) {
                EXPECT_TRUE(entry.properties.contains(QStringLiteral("'toggle-type': <'checkmark'>")))
                    << entry.properties.toStdString();
            }
        }
        EXPECT_GE(labels.size(), 4) << labels.join(' ').toStdString();
        EXPECT_EQ(labels.mid(0, 2), (QStringList{QStringLiteral("导入…"), QStringLiteral("导出…")}))
            << labels.join(' ').toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("登录时启动"))) << labels.join(' ').toStdString();
        EXPECT_EQ(labels.isEmpty() ? QString() : labels.last(), QStringLiteral("退出"))
            << labels.join(' ').toStdString();
        return quit;
    }

    void Activate(const Item &item) {
        Call(item.service, item.path, QStringLiteral("org.kde.StatusNotifierItem.Activate"),
             {QStringLiteral("0"), QStringLiteral("0")});
    }

    // Chooses the entry in the tray's own menu.
    void Choose(const Item &item, const QString &id) {
        Call(item.service, item.menu, QStringLiteral("com.canonical.dbusmenu.Event"),
             {id, QStringLiteral("clicked"), QStringLiteral("<0>"), QStringLiteral("0")});
    }

    // The submenu's labelled entries, as the host reads them once it said it opens it.
    std::vector<MenuEntry> OpenSubmenu(const Item &item, const QString &id) {
        Call(item.service, item.menu, QStringLiteral("com.canonical.dbusmenu.AboutToShow"), {id});
        return Labelled(MenuEntriesOf(Call(item.service, item.menu, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                           {id, QStringLiteral("1"), QStringLiteral("[]")})));
    }

    // The officer whose enterprises ruvo follows, as it keeps it.
    QString ChosenOfficer() const {
        return QSettings(session->Home() + QStringLiteral("/.config/ruvo/ruvo.conf"), QSettings::IniFormat)
            .value(QStringLiteral("officer/name"))
            .toString();
    }

    // Two officers' enterprises, in place of the empty register: 张三's bought 10 days ago, 李四's
    // 60 (the red notebook for all, the grey one for 张三).
    void WriteOfficers() {
        QFile::remove(folder.Register());
        WriteRows({OfficersRow(QStringLiteral("A1"), QStringLiteral("张三"), 10),
                   OfficersRow(QStringLiteral("A2"), QStringLiteral("李四"), 60)});
    }

    static RegisterRow OfficersRow(const QString &taxNumber, const QString &officer, int days) {
        return {taxNumber, QStringLiteral("企业") + taxNumber, {}, {}, TodayDayNumber() - days, days, officer};
    }

    // The colour of the item's 32 x 32 icon, as a tray reads its pixels (ARGB, big-endian).
    std::optional<Notebook> IconColour(const Item &item) {
        const QString reply = Call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                   {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconPixmap")});
        const QRegularExpression pixmap(QStringLiteral("\\((\\d+), (\\d+), \\[([^\\]]*)\\]\\)"));
        for (auto it = pixmap.globalMatch(reply); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1) != QStringLiteral("32") || m.captured(2) != QStringLiteral("32")) continue;
            QList<uchar> bytes;
            for (auto b = QRegularExpression(QStringLiteral("0x([0-9a-f]{2})")).globalMatch(m.captured(3)); b.hasNext();)
                bytes << uchar(b.next().captured(1).toUInt(nullptr, 16));
            if (bytes.size() != 32 * 32 * 4) return std::nullopt;
            QImage image(32, 32, QImage::Format_ARGB32);
            for (int i = 0; i < 32 * 32; ++i)
                image.setPixel(i % 32, i / 32, qRgba(bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3], bytes[4 * i]));
            return ColourOf(image);
        }
        return std::nullopt;
    }

    // Waits until the program has looked for its tray `times` more times.
    bool WaitForLooks(RuvoInstance &ruvo, int times) {
        const qsizetype before = ruvo.Output().count(QStringLiteral("moment tray-looked"));
        return WaitUntil([&] { return ruvo.Output().count(QStringLiteral("moment tray-looked")) >= before + times; });
    }

    PrivateSession bus;
};

TEST_F(DBusTray, TheItemServesTheTrayMenuAndActivateRestores) {
    WriteOfficers();
    const auto watcher = bus.StartWatcher(true);
    ASSERT_TRUE(watcher);
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    const QString named = WaitForItem(*watcher);
    ASSERT_FALSE(named.isEmpty()) << "no item registered: " << ruvo->Output().toStdString();
    const Item item = ItemOf(named);
    const QString quit = CheckTrayMenu(item);
    ASSERT_FALSE(quit.isEmpty());

    // "我的企业" read and chosen over the bus: the register's officers, under 全部企业.
    QString officers;
    for (const MenuEntry &entry : MenuEntries(item))
        if (entry.label == QStringLiteral("我的企业")) officers = QString::number(entry.id);
    ASSERT_FALSE(officers.isEmpty());
    const std::vector<MenuEntry> names = OpenSubmenu(item, officers);
    QStringList labels;
    QString zhang;
    for (const MenuEntry &entry : names) {
        labels << entry.label;
        if (entry.label == QStringLiteral("张三")) zhang = QString::number(entry.id);
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("全部企业"), QStringLiteral("李四"), QStringLiteral("张三")}));
    ASSERT_FALSE(zhang.isEmpty());
    Choose(item, zhang);
    EXPECT_TRUE(WaitUntil([&] { return ChosenOfficer() == QStringLiteral("张三"); }))
        << "choosing an officer over the bus was not kept: " << ChosenOfficer().toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        for (const MenuEntry &entry : OpenSubmenu(item, officers))
            if (QString::number(entry.id) == zhang) return entry.properties.contains(QStringLiteral("'toggle-state': <1>"));
        return false;
    })) << "the officer chosen is not checked, or its item changed";

    // "1" narrowed the window away; a left click on the item brings it back.
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitUntil([&] {
        const auto info = session->Info(*window);
        return info && !info->viewable;
    })) << "\"1\" left the window shown beside its tray item" << ruvo->Output().toStdString();
    Activate(item);
    EXPECT_TRUE(WaitForMapped(*window)) << "Activate did not bring the window back";

    // "退出" chosen in the tray's own menu ends the program.
    Choose(item, quit);
    EXPECT_EQ(ruvo->WaitForExit(), 0);
}

// A tray host as the desktops' panels are, reading the menu with libdbusmenu-glib (which asks
// with AboutToShowGroup and EventGroup): "我的企业" opens with the register's officers, the same
// items at each opening, an officer is chosen there and "登录时启动" toggled. The tray's item
// stays the one the watcher was given, its tooltip following the choice. When the host
// leaves while the watcher stays, nothing shows the item any more: a task-bar button again.
// The tray is there before ruvo starts, or comes after it.
class PanelHost : public DBusTray, public testing::WithParamInterface<bool> {};

TEST_P(PanelHost, ChoosesAnOfficerAndTogglesLoginStartThroughThePanelsMenuLibrary) {
    const bool trayFirst = GetParam();
    WriteOfficers();
    ProcessPointer watcher;
    std::unique_ptr<MenuHost> host;
    if (trayFirst) {
        watcher = bus.StartWatcher(false);
        host = std::make_unique<MenuHost>();
    }
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window) << ruvo->Output().toStdString();
    if (!trayFirst) watcher = bus.StartWatcher(false);
    ASSERT_TRUE(watcher);
    const QString named = WaitForItem(*watcher);
    ASSERT_FALSE(named.isEmpty()) << ruvo->Output().toStdString();
    // ruvo's own item, whichever came first: every D-Bus tray reads the menu served one way.
    EXPECT_TRUE(named.startsWith(QStringLiteral("org.kde.StatusNotifierItem-"))) << named.toStdString();
    if (!trayFirst) {
        // A watcher with no host shows nothing: the window keeps its task-bar button.
        EXPECT_FALSE(session->WmState(*window).contains(kSkipTaskbar));
        host = std::make_unique<MenuHost>();
    }
    ASSERT_TRUE(host->Registered());
    ASSERT_EQ(host->WaitForItem(waitMs), named);
    // No task-bar button: kept off the task bar, or narrowed away by "1".
    EXPECT_TRUE(WaitUntil([&] {
        const auto info = session->Info(*window);
        return session->WmState(*window).contains(kSkipTaskbar) || (info && !info->viewable);
    })) << "a host showing the item, yet the window keeps its task-bar button";

    const auto menu = host->Ask(QStringLiteral("menu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->contains(QStringLiteral("|我的企业|登录时启动|")) && menu->endsWith(QStringLiteral("|退出|")))
        << menu->toStdString();

    const QStringList first = host->Open(QStringLiteral("我的企业"));
    const QRegularExpression officer(QStringLiteral("^(\\d+):(.*):(\\d)$"));
    QStringList labels;
    for (const QString &entry : first) labels << officer.match(entry).captured(2) + officer.match(entry).captured(3);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("全部企业1"), QStringLiteral("李四0"), QStringLiteral("张三0")}))
        << first.join(' ').toStdString();
    const auto layoutsBefore = host->Ask(QStringLiteral("layouts"));
    EXPECT_EQ(host->Open(QStringLiteral("我的企业")), first) << "a second opening gave the officers new items";
    EXPECT_EQ(host->Ask(QStringLiteral("layouts")), layoutsBefore) << "the menu was laid out anew with nothing changed";

    const Item item = ItemOf(named);
    EXPECT_EQ(IconColour(item), Notebook::Red) << "all enterprises: one is past 55 days";
    ASSERT_TRUE(host->Ask(QStringLiteral("click 我的企业/张三")));
    EXPECT_TRUE(WaitUntil([&] { return ChosenOfficer() == QStringLiteral("张三"); }))
        << "the choice made through the panel's library was not kept";
    EXPECT_TRUE(WaitUntil([&] { return host->State(QStringLiteral("我的企业/张三")) == 1; }));
    EXPECT_EQ(host->State(QStringLiteral("我的企业/全部企业")), 0);
    // The level fell: the icon, replaced, changes in place on the same item.
    EXPECT_TRUE(WaitUntil([&] { return IconColour(item) == Notebook::Grey; })) << "the item's icon stayed red";
    EXPECT_TRUE(WaitUntil([&] {
        return Call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")})
            .contains(QStringLiteral("张三"));
    })) << "the item's tooltip does not follow the officer chosen";

    const QString autostart = session->Home() + QStringLiteral("/.config/autostart/ruvo.desktop");
    ASSERT_EQ(host->State(QStringLiteral("登录时启动")), 0);
    ASSERT_TRUE(host->Ask(QStringLiteral("click 登录时启动")));
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(autostart); })) << "登录时启动 chosen, no autostart entry";
    EXPECT_TRUE(WaitUntil([&] { return host->State(QStringLiteral("登录时启动")) == 1; }));

    // One item all along: none went, none came beside it.
    const QByteArray printed = watcher->readAllStandardOutput();
    EXPECT_FALSE(printed.contains("item ")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("gone ")) << printed.toStdString();

    // The looks for the tray, every two seconds, go over the connection the program has.
    while (watcher->waitForReadyRead(200)) watcher->readAllStandardOutput();
    watcher->readAllStandardOutput();
    ASSERT_TRUE(WaitForLooks(*ruvo, 3));
    QByteArray during;
    while (watcher->waitForReadyRead(200)) during += watcher->readAllStandardOutput();
    EXPECT_FALSE(during.contains("connection ")) << "looking for the tray opened connections: "
                                                 << during.toStdString();

    host->Leave();
    EXPECT_TRUE(WaitUntil([&] { return !session->WmState(*window).contains(kSkipTaskbar); }))
        << "the host went, the watcher stayed: the window has no way back but a task-bar button";
    const QString complaints = host->Errors() + ruvo->Output();
    for (const char *word : {"UnknownMethod", "No such method", "Unregistered", "CRITICAL", "WARNING"})
        EXPECT_FALSE(complaints.contains(QLatin1String(word))) << complaints.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DBusTray, PanelHost, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "TrayFirst" : "TrayLater";
                         });

// No tray of either kind as ruvo starts, so Qt settles on X icons for good; a D-Bus tray that
// starts later still gets ruvo's item, and the window moves into it as into a late X tray.
TEST_F(DBusTray, ATrayThatStartsAfterRuvoGetsTheItem) {
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window) << ruvo->Output().toStdString();
    const auto geometry = WaitForMapped(*window);
    ASSERT_TRUE(geometry) << "\"1\" hid the window on a desktop with no tray";
    // The cross puts it away to its task-bar button.
    session->Click(geometry->topLeft() + kCloseCross);
    ASSERT_TRUE(WaitUntil([&] { return session->WmState(*window).contains(kHidden); }))
        << "not minimised: " << session->WmState(*window).join(' ').toStdString();

    auto watcher = bus.StartWatcher(true);
    ASSERT_TRUE(watcher);
    const QString named = WaitForItem(*watcher, 15000);
    ASSERT_FALSE(named.isEmpty()) << "no item registered with a tray that came later: "
                                  << ruvo->Output().toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        const auto info = session->Info(*window);
        return info && !info->viewable && !session->WmState(*window).contains(kHidden);
    })) << "not narrowed into the tray: " << session->WmState(*window).join(' ').toStdString();

    // What a tray reads of the item in one go: the icon's pixels among it.
    const Item item = ItemOf(named);
    const QString properties = Call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                    {QStringLiteral("org.kde.StatusNotifierItem")});
    EXPECT_TRUE(properties.contains(QStringLiteral("'Status': <'Active'>"))) << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("'ItemIsMenu': <false>"))) << properties.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("'IconPixmap': <\\[\\((\\d+), \\1, \\[byte 0x"))
                    .match(properties)
                    .hasMatch())
        << properties.left(600).toStdString();

    const QString quit = CheckTrayMenu(item);
    ASSERT_FALSE(quit.isEmpty());
    Activate(item);
    const auto restored = WaitForMapped(*window);
    ASSERT_TRUE(restored) << "Activate did not bring the window back";
    EXPECT_EQ(restored->width(), 680);
    EXPECT_TRUE(WaitUntil([&] { return session->WmState(*window).contains(kSkipTaskbar); }))
        << "a task-bar button beside the tray's item";

    // The tray goes: a task-bar button again. It comes back: it is offered the item again.
    watcher.reset();
    EXPECT_TRUE(WaitUntil([&] { return !session->WmState(*window).contains(kSkipTaskbar); }))
        << "no task-bar button once the tray went";
    watcher = bus.StartWatcher(true);
    ASSERT_TRUE(watcher);
    ASSERT_EQ(WaitForItem(*watcher, 15000), named) << "the tray, started again, did not get the item";
    EXPECT_TRUE(WaitUntil([&] { return session->WmState(*window).contains(kSkipTaskbar); }));

    Choose(item, quit);
    EXPECT_EQ(ruvo->WaitForExit(), 0);
}

// A desktop with both kinds of tray shows the program once: an X tray that comes while
// ruvo's item is on the D-Bus tray takes the icon, and the item leaves; it is back on the
// D-Bus tray once the X tray goes.
TEST_F(DBusTray, AnXTrayThatComesLaterTakesTheIconFromTheItem) {
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    ASSERT_TRUE(ruvo->WaitForWindow()) << ruvo->Output().toStdString();
    const auto watcher = bus.StartWatcher(true);
    ASSERT_TRUE(watcher);
    const QString named = WaitForItem(*watcher, 15000);
    ASSERT_FALSE(named.isEmpty()) << ruvo->Output().toStdString();

    StartTray();
    ASSERT_TRUE(ruvo->WaitForTrayIcon()) << "no icon docked in the X tray";
    QByteArray printed;
    EXPECT_TRUE(WaitUntil([&] {
        printed += watcher->readAllStandardOutput();
        return printed.contains("gone " + named.toUtf8());
    })) << "the item stayed on the D-Bus tray beside the X icon: " << printed.toStdString();

    session->StopTray();
    EXPECT_EQ(WaitForItem(*watcher, 15000), named) << "the item did not come back once the X tray went";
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
    EXPECT_TRUE(session->WmState(*window).contains(kSkipTaskbar) ||
                !session->Info(*window)->viewable);

    // Narrowed by "1", it goes to its task-bar button, minimised.
    watcher.reset();
    EXPECT_TRUE(WaitUntil([&] {
        const QStringList states = session->WmState(*window);
        return !states.contains(kSkipTaskbar) && states.contains(kHidden);
    })) << "no task-bar button once the tray went: "
        << session->WmState(*window).join(' ').toStdString();
}

} // namespace
