// Xfce's panel, a real D-Bus tray nobody here wrote: its systray plugin holds the
// StatusNotifierWatcher and draws ruvo's item and its menu itself (through libdbusmenu). The
// menu is driven with the pointer and the keyboard as an officer does: "我的企业" opens with the
// register's officers, one is chosen there, "登录时启动" is toggled. Items are found where the
// panel drew them: the rows read from a picture of its menu, matched to the entries ruvo serves
// (GetLayout), so that the menu may grow and the theme change. Pictures of the menus the panel
// drew go into the artefacts.
#include "desktop_test.h"
#include "drawn_menu.h"
#include "notebook_colour.h"
#include "private_session.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// One panel along the top, 30 high, holding the notification area alone.
constexpr char kPanelConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";
const QPoint kFirstIcon(12, 15);
// Where the panel drops the item's menu: below the bar, under the icon.
const QRect kBelowBar(0, 30, 512, 600);

class XfcePanel : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(!QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty() &&
                    QFile::exists(QStringLiteral(XFCONFD)))
            << "xfce4-panel is not installed (scripts/setup installs it)";
        ASSERT_TRUE(bus.StartBus()) << bus.Error().toStdString();
        WriteRows({{QStringLiteral("A1"), QStringLiteral("企业A1"), {}, {}, TodayDayNumber() - 10, 10, QStringLiteral("张三")},
                   {QStringLiteral("A2"), QStringLiteral("企业A2"), {}, {}, TodayDayNumber() - 60, 60, QStringLiteral("李四")}});
        const QString folder = session->Home() + QStringLiteral("/.config/xfce4/xfconf/xfce-perchannel-xml");
        QDir().mkpath(folder);
        QFile config(folder + QStringLiteral("/xfce4-panel.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(kPanelConfig);
    }

    void TearDown() override {
        for (QProcess *process : {&panel, &settings}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(5000);
        }
        DesktopTest::TearDown();
    }

    QProcessEnvironment BusEnvironment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    QString Gdbus(const QStringList &arguments) const {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session")} + arguments);
        gdbus.waitForFinished(20000);
        return QString::fromUtf8(gdbus.readAllStandardOutput());
    }
    QString TrayItems() const {
        return Gdbus({QStringLiteral("--dest"), QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
                      QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"),
                      QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.kde.StatusNotifierWatcher"),
                      QStringLiteral("RegisteredStatusNotifierItems")});
    }

    bool StartPanel() {
        QProcessEnvironment environment = session->Environment();
        environment.insert(BusEnvironment());
        // The settings daemon reads the session's configuration: started here, in the session,
        // rather than by the bus (whose environment is the test's).
        settings.setProcessEnvironment(environment);
        settings.start(QStringLiteral(XFCONFD), {});
        if (!settings.waitForStarted(10000) ||
            !WaitUntil([&] {
                return Gdbus({QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                              QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                              QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("org.xfce.Xfconf")})
                    .contains(QStringLiteral("true"));
            }))
            return false;
        panel.setProcessEnvironment(environment);
        panel.start(QStringLiteral("xfce4-panel"), {});
        return panel.waitForStarted(10000) &&
               WaitUntil([&] { return TrayItems().contains(QStringLiteral("@as []")) || TrayItems().contains('\''); });
    }

    // The share of the area's pixels the panel's light menu covers (the root window is black).
    double Drawn(const QRect &area) const {
        const QImage shot(session->Screenshot(ArtifactName(QStringLiteral("look")), area));
        if (shot.isNull()) return 0;
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 200) ++light;
        return double(light) / (shot.width() * shot.height());
    }
    bool WaitForDrawn(const QRect &area) const {
        return WaitUntil([&] { return Drawn(area) > 0.3; }, 15000);
    }

    // The entries ruvo serves under `parent` (0: the menu itself), as the panel reads them.
    std::vector<MenuEntry> Served(int parent = 0) const {
        const QString items = TrayItems();
        const QRegularExpressionMatch item =
            QRegularExpression(QStringLiteral("'(org\\.kde\\.StatusNotifierItem-[^/']+)(/[^']*)'"))
                .match(items);
        if (!item.hasMatch()) return {};
        const QRegularExpressionMatch menu =
            QRegularExpression(QStringLiteral("objectpath '([^']+)'"))
                .match(Gdbus({QStringLiteral("--dest"), item.captured(1), QStringLiteral("--object-path"),
                              item.captured(2), QStringLiteral("--method"),
                              QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                              QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")}));
        if (!menu.hasMatch()) return {};
        return MenuEntriesOf(Gdbus(
            {QStringLiteral("--dest"), item.captured(1), QStringLiteral("--object-path"), menu.captured(1),
             QStringLiteral("--method"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
             QString::number(parent), QStringLiteral("1"), QStringLiteral("[]")}));
    }

    // The item's menu as the panel drew it, and the entries ruvo serves it.
    struct ShownMenu {
        DrawnMenu drawn;
        std::vector<MenuEntry> served;
        // The middle of `label`'s row.
        std::optional<QPoint> Place(const QString &label) const {
            const auto place = PlaceOf(drawn, served, label);
            if (!place)
                ADD_FAILURE() << label.toStdString()
                              << " is not in the menu: " << Describe(drawn, served).toStdString();
            return place;
        }
    };

    // Opens the item's menu with a right click; the menu once the panel's drawing holds still
    // and matches the entries served (ruvo brings some up to date as the menu opens).
    std::optional<ShownMenu> OpenMenu() const {
        session->Click(kFirstIcon, 3);
        std::optional<DrawnMenu> drawn, before;
        std::vector<MenuEntry> served;
        const bool settled = WaitUntil(
            [&] {
                before = drawn;
                drawn = ReadDrawnMenu(
                    QImage(session->Screenshot(ArtifactName(QStringLiteral("look")), kBelowBar)),
                    kBelowBar.topLeft());
                served = Served();
                return drawn && drawn == before && RowsMatch(*drawn, served);
            },
            15000);
        if (settled) return ShownMenu{*drawn, served};
        ADD_FAILURE() << "the panel drew no menu for the item, or not the one served: "
                      << Describe(drawn, served).toStdString();
        return std::nullopt;
    }

    // The id under which ruvo serves the menu's item `label`.
    int ServedId(const QString &label) const {
        for (const MenuEntry &entry : Served())
            if (entry.label == label) return entry.id;
        return -1;
    }

    QString ChosenOfficer() const {
        return QSettings(session->Home() + QStringLiteral("/.config/ruvo/ruvo.conf"), QSettings::IniFormat)
            .value(QStringLiteral("officer/name"))
            .toString();
    }

    PrivateSession bus;
    QProcess settings, panel;
};

TEST_F(XfcePanel, ItsMenuChoosesAnOfficerAndTogglesLoginStart) {
    ASSERT_TRUE(StartPanel()) << "xfce4-panel brought no watcher: " << panel.readAllStandardError().toStdString();
    const auto ruvo = Start({QStringLiteral("1")}, BusEnvironment());
    ASSERT_TRUE(WaitUntil([&] { return TrayItems().contains(QStringLiteral("org.kde.StatusNotifierItem-")); }))
        << "ruvo's item did not reach the panel: " << ruvo->Output().toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        return ColourOf(QImage(session->Screenshot(ArtifactName(QStringLiteral("0_bar")), QRect(0, 0, 30, 30)))) ==
               Notebook::Red;
    })) << "the panel does not show the red notebook";

    const auto menu = OpenMenu();
    ASSERT_TRUE(menu);
    const auto officers = menu->Place(QStringLiteral("我的企业"));
    ASSERT_TRUE(officers);
    session->MoveMouse(*officers); // 我的企业 opens as the pointer rests on it
    // Beside the menu, level with the item.
    const QRect submenu(menu->drawn.frame.right() + 1, officers->y() - 12, 100, 24);
    ASSERT_TRUE(WaitForDrawn(submenu)) << "我的企业 opened nothing";
    session->Screenshot(ArtifactName(QStringLiteral("1_officers")),
                        menu->drawn.frame.united(submenu.adjusted(0, 0, 40, 0)));
    // Into the submenu, on its first item, then down to 李四 past what the keyboard skips.
    const int li = KeyboardStop(Served(ServedId(QStringLiteral("我的企业"))), QStringLiteral("李四"));
    ASSERT_GE(li, 0) << "李四 is not among the officers served";
    session->Key(QStringLiteral("Right"));
    for (int i = 0; i < li; ++i)
        session->Key(QStringLiteral("Down"));
    session->Key(QStringLiteral("Return"));
    EXPECT_TRUE(WaitUntil([&] { return ChosenOfficer() == QStringLiteral("李四"); }))
        << "the officer chosen in the panel's menu was not kept: " << ChosenOfficer().toStdString();

    const QString autostart = session->Home() + QStringLiteral("/.config/autostart/ruvo.desktop");
    ASSERT_FALSE(QFile::exists(autostart));
    const auto again = OpenMenu();
    ASSERT_TRUE(again);
    const auto loginStart = again->Place(QStringLiteral("登录时启动"));
    ASSERT_TRUE(loginStart);
    session->MoveMouse(*loginStart);
    session->Click(*loginStart);
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(autostart); }))
        << "登录时启动 chosen in the panel, no entry";

    const auto checked = OpenMenu();
    ASSERT_TRUE(checked);
    session->Screenshot(ArtifactName(QStringLiteral("2_login_start_checked")), checked->drawn.frame);
    for (const MenuEntry &entry : checked->served) {
        if (entry.label == QStringLiteral("登录时启动")) {
            EXPECT_TRUE(entry.properties.contains(QStringLiteral("'toggle-state': <1>")))
                << "the menu opened again serves it unchecked";
        }
    }
    session->Key(QStringLiteral("Escape"));
    const QString output = ruvo->Output();
    EXPECT_FALSE(output.contains(QStringLiteral("UnknownMethod"))) << output.toStdString();
}

// The panel starting after ruvo (as a desktop's session brings it up) has both kinds of tray at
// once: Qt's X icon docks, and ruvo's own item never comes beside it, not even for a moment.
TEST_F(XfcePanel, StartingAfterRuvoItShowsOneNotebook) {
    QProcessEnvironment environment = BusEnvironment();
    environment.insert(QStringLiteral("RUVO_MOMENTS"), QStringLiteral("1"));
    const auto ruvo = Start({QStringLiteral("1")}, environment);
    ASSERT_TRUE(ruvo->WaitForWindow()) << ruvo->Output().toStdString();
    ASSERT_TRUE(StartPanel()) << "xfce4-panel brought no watcher";
    QStringList seen;
    const auto looks = [&] { return ruvo->Output().count(QStringLiteral("moment tray-looked")); };
    qsizetype looksWhenCounted = -1;
    // Until the program counted on the panel's X tray and looked twice more, past the moment its
    // own item would have been offered.
    WaitUntil([&] {
        const QString items = TrayItems();
        if (items.contains(QStringLiteral("org.kde.StatusNotifierItem-"))) seen << items;
        if (looksWhenCounted < 0 && ruvo->Output().contains(QStringLiteral("moment tray-shows-icon")))
            looksWhenCounted = looks();
        return looksWhenCounted >= 0 && looks() >= looksWhenCounted + 2;
    });
    ASSERT_GE(looksWhenCounted, 0) << "ruvo never counted on the panel: " << ruvo->Output().toStdString();
    EXPECT_TRUE(seen.isEmpty()) << "ruvo's item beside its X icon: " << seen.join(' ').toStdString();
    EXPECT_EQ(ColourOf(QImage(session->Screenshot(ArtifactName(QStringLiteral("bar")), QRect(0, 0, 30, 30)))),
              Notebook::Red)
        << "no notebook in the panel";
    const QImage next(session->Screenshot(ArtifactName(QStringLiteral("bar_next")), QRect(30, 0, 30, 30)));
    EXPECT_NE(ColourOf(next), Notebook::Red) << "a second notebook beside the first";
}

} // namespace
