// Native Wayland with a tiling compositor and its panel, as officers run them: sway and waybar,
// the program started on Qt's Wayland platform. The window floats at its size under the
// program's name; the program counts on the tray only once the panel shows its item (waybar
// coming after the program, as at login), and without it keeps the window within reach.
#include "notebook_colour.h"
#include "ruvo_program.h"
#include "sway_session.h"
#include "x_session.h"

#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kAppId = QStringLiteral("ruvo");

class SwayWithWaybar : public testing::Test {
  protected:
    void SetUp() override {
        if (EndToEndSkippedOnRequest()) GTEST_SKIP() << kEndToEndSkipped;
        ASSERT_TRUE(SwaySession::Available()) << "sway, waybar or grim is not installed (scripts/setup installs "
                                                 "them; RUVO_SKIP_E2E=1 leaves them out)";
        ASSERT_TRUE(session.Start()) << session.Error().toStdString();
        ASSERT_TRUE(folder.Valid());
        // Long past 55 days: the tray shows the red notebook.
        ASSERT_TRUE(WriteRegister(folder.Register(),
                                  {{QStringLiteral("A1"), QStringLiteral("Laohu"), {}, {}, TodayDayNumber() - 60, 60, {}}}));
        session.HandOver(folder.Path());
    }

    void StartRuvo() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("RUVO_MOMENTS"), QStringLiteral("1"));
        ruvo = session.Launch(folder.Program(), {QStringLiteral("1")}, environment);
        ASSERT_TRUE(ruvo) << "ruvo did not start";
    }

    QString Output() {
        ruvo->waitForReadyRead(50); // no event loop here reads the pipes
        printed += QString::fromUtf8(ruvo->readAllStandardError() + ruvo->readAllStandardOutput());
        return printed;
    }
    bool WaitForMoment(const QString &name) {
        return WaitUntil([&] { return Output().contains(QStringLiteral("ruvo: moment ") + name + QLatin1Char(' ')); });
    }

    std::optional<QJsonObject> WaitForWindow() {
        std::optional<QJsonObject> window;
        WaitUntil([&] { return (window = session.Window(kAppId)).has_value(); });
        return window;
    }
    static QSize SizeOf(const QJsonObject &window) {
        const QJsonObject rect = window.value(QStringLiteral("rect")).toObject();
        return {rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()};
    }
    // A floating window, titled with the program's name, at `size`.
    static void ExpectFloating(const QJsonObject &window, QSize size) {
        EXPECT_EQ(window.value(QStringLiteral("type")).toString(), QStringLiteral("floating_con"))
            << "tiled to the output, not floating at its size";
        EXPECT_EQ(window.value(QStringLiteral("name")).toString(), QStringLiteral("发票购买预警"));
        EXPECT_EQ(SizeOf(window), size);
    }

    // The item's left click, as the panel sends it.
    void Activate(const QString &item) {
        session.Run(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                     item.section(QLatin1Char('/'), 0, 0), QStringLiteral("--object-path"),
                     QLatin1Char('/') + item.section(QLatin1Char('/'), 1), QStringLiteral("--method"),
                     QStringLiteral("org.kde.StatusNotifierItem.Activate"), QStringLiteral("0"), QStringLiteral("0")});
    }

    // The colour of the notebook in the panel's tray, at its right end.
    Notebook TrayColour(const QString &label) const {
        const QImage shot(session.Screenshot(label));
        return ColourOf(shot.copy(shot.width() - 34, 0, 34, 30));
    }

    SwaySession session;
    ProgramFolder folder;
    ProcessPointer ruvo;
    QString printed;
};

// Waybar comes a few seconds after the program ("1", as login start runs it): until then the
// window stays shown, floating, with its name; once the panel shows the program's own item
// the program counts on it, and the item's click brings the window back at 680. The panel
// going leaves the window within reach.
TEST_F(SwayWithWaybar, ADBusTrayIsCountedOnOnceItsHostIsThere) {
    StartRuvo();
    const auto first = WaitForWindow();
    ASSERT_TRUE(first) << "\"1\" left the window unshown with no tray: " << Output().toStdString();
    ExpectFloating(*first, QSize(678, 582));
    session.Screenshot(QStringLiteral("1_no_tray"));
    ASSERT_TRUE(WaitForMoment(QStringLiteral("first-showing")));
    EXPECT_FALSE(Output().contains(QStringLiteral("moment tray-shows-icon"))) << "a tray counted where none runs";

    ASSERT_TRUE(session.StartWaybar()) << session.Error().toStdString();
    QStringList items;
    ASSERT_TRUE(WaitUntil([&] { return !(items = session.TrayItems()).isEmpty(); }))
        << "no item reached the panel's watcher: " << Output().toStdString();
    EXPECT_TRUE(WaitForMoment(QStringLiteral("tray-shows-icon"))) << Output().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return TrayColour(QStringLiteral("2_waybar")) == Notebook::Red; }))
        << "the panel does not show the red notebook";
    const auto inTray = session.Window(kAppId);
    ASSERT_TRUE(inTray) << "the window went away as the tray came";
    ExpectFloating(*inTray, QSize(678, 582));

    Activate(items.front());
    EXPECT_TRUE(WaitUntil([&] {
        const auto window = session.Window(kAppId);
        return window && SizeOf(*window) == QSize(680, 582);
    })) << "the item's click did not restore the window";
    session.Screenshot(QStringLiteral("3_restored"));

    session.StopWaybar();
    EXPECT_TRUE(WaitForMoment(QStringLiteral("tray-gone")));
    EXPECT_TRUE(session.Window(kAppId).has_value()) << "the panel went and took the window with it";
    EXPECT_FALSE(Output().contains(QStringLiteral("systemTrayWindowChanged"))) << Output().toStdString();
}

// Waybar already there: "1" keeps the window away from its first showing; the item's click
// brings it, floating at 680 under the program's name.
TEST_F(SwayWithWaybar, StartedBesideThePanelTheWindowWaitsInTheTray) {
    ASSERT_TRUE(session.StartWaybar()) << session.Error().toStdString();
    StartRuvo();
    QStringList items;
    ASSERT_TRUE(WaitUntil([&] { return !(items = session.TrayItems()).isEmpty(); })) << Output().toStdString();
    ASSERT_TRUE(WaitForMoment(QStringLiteral("first-showing"))) << Output().toStdString();
    EXPECT_FALSE(session.Window(kAppId).has_value()) << "\"1\" left the window shown beside its tray item";
    EXPECT_TRUE(WaitUntil([&] { return TrayColour(QStringLiteral("1_waybar")) == Notebook::Red; }));

    Activate(items.front());
    const auto window = WaitForWindow();
    ASSERT_TRUE(window) << "the item's click did not bring the window: " << Output().toStdString();
    ExpectFloating(*window, QSize(680, 582));
    session.Screenshot(QStringLiteral("2_restored"));
    EXPECT_FALSE(Output().contains(QStringLiteral("systemTrayWindowChanged"))) << Output().toStdString();
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
