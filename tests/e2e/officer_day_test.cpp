// An officer's short day with the program as installed: entry mode, a lookup and save by
// Enter alone, a new enterprise, stray keys in the alert view, an overdue one brought back,
// a date the register refuses, then "退出" from the tray menu and the register read back.
#include "message_boxes.h"
#include "notebook_colour.h"
#include "officer_day_row_print.h"
#include "tray_window_test.h"
#include "window_places.h"

#include <QImage>
#include <algorithm>

namespace {

const QString kKnown = QStringLiteral("91110000ABC");
const QString kOverdue = QStringLiteral("91110000OLD");
const QString kLate = QStringLiteral("91110000MID");
const QString kNew = QStringLiteral("91110000NEW");
const QString kRefused = QStringLiteral("91110000BAD");
const QString kStray = QStringLiteral("ZZ9");

std::vector<RegisterRow> Register() {
    const qint64 today = TodayDayNumber();
    return {
        {kKnown, QStringLiteral("京华商贸"), QStringLiteral("张三"), QStringLiteral("010-1"), today - 10, 10,
         QStringLiteral("李四")},
        {kOverdue, QStringLiteral("东方机械厂"), QStringLiteral("王五"), std::nullopt, today - 60, 60,
         QStringLiteral("赵六")},
        // Past 50 days: the level the register falls back to once the overdue one is served.
        {kLate, QStringLiteral("南方纸业"), std::nullopt, std::nullopt, today - 52, 52,
         QStringLiteral("赵六")},
    };
}

RegisterRow BoughtToday(RegisterRow row) {
    row.gmrq = TodayDayNumber();
    row.gmts = 0;
    return row;
}

} // namespace

class OfficerDay : public TrayWindowTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartOnRegister(Register());
    }

    void Enter(int times) const {
        for (int i = 0; i < times; ++i)
            session->Key(QStringLiteral("Return"));
    }

    void Shot(const QString &step) const {
        session->Screenshot(ArtifactName(step), QRect(origin, kDesignedSize));
    }

    // The colour the tray shows once it is `expected`, else the last one seen.
    Notebook WaitForIcon(Notebook expected, const QString &step) const {
        return WaitForNotebook(*session, ruvo->Pid(), expected, ArtifactName(step));
    }

    // The register as the program left it, once `done` holds of it.
    std::vector<RegisterRow>
    WaitForRegister(const std::function<bool(const std::vector<RegisterRow> &)> &done) {
        std::vector<RegisterRow> rows;
        WaitUntil([&] {
            rows = ReadRegister(folder.Register()).value_or(std::vector<RegisterRow>{});
            return done(rows);
        });
        return rows;
    }

    std::optional<XWindow> WaitForBox(const QString &title) const {
        return ::WaitForBox(*session, ruvo->Pid(), form, title);
    }

    void QuitFromTheTrayMenu() {
        const auto icon = session->DockedIconOf(ruvo->Pid());
        ASSERT_TRUE(icon);
        session->Click(icon->Centre(), 3);
        // "退出" is the menu's last item.
        const std::optional<QRect> menu = WaitForTrayMenu(ruvo->Pid(), form, icon->window);
        ASSERT_TRUE(menu) << "no tray menu";
        Shot(QStringLiteral("6_menu"));
        session->Click(LastMenuItem(*menu));
    }
};

TEST_F(OfficerDay, LookupsSavesARefusedDateAndTheTrayIcon) {
    const std::vector<RegisterRow> start = Register();
    EXPECT_STREQ(Name(WaitForIcon(Notebook::Red, QStringLiteral("0_icon"))), "red");
    Shot(QStringLiteral("0_alert_view"));

    // A known enterprise, typed in another letter case, saved by Enter alone.
    ClickInWindow(kDataEntryFace);
    session->Type(QStringLiteral("91110000abc"));
    Enter(7);
    auto rows = WaitForRegister([&](const auto &r) { return r.size() == 3 && r[0].gmts == 0; });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], BoughtToday(start[0])) << "stored tax number, name and officer unchanged";
    Shot(QStringLiteral("1_known_saved"));

    // A new enterprise and its name; the button submits.
    session->Type(kNew);
    Enter(1);
    // Latin letters: xdotool types other characters by remapping a key, which races the program.
    session->Type(QStringLiteral("Xin Qiye"));
    ClickInWindow(kSubmitButton);
    rows = WaitForRegister([](const auto &r) { return r.size() == 4; });
    ASSERT_EQ(rows.size(), 4u) << "no row appended";
    // The officer comes from the row that was current when the number was not found.
    EXPECT_EQ(rows[3], (RegisterRow{kNew, QStringLiteral("Xin Qiye"), std::nullopt, std::nullopt,
                                    TodayDayNumber(), 0, QStringLiteral("李四")}));
    Shot(QStringLiteral("2_new_appended"));

    // A tax number typed, then the alert view and keys meant for nothing: the hidden entry row
    // takes none of them. Back in entry mode the number is still there, to be typed over.
    session->Type(kStray);
    ClickInWindow(kAlertViewFace);
    session->Key(QStringLiteral("Return"));
    session->Key(QStringLiteral("space"));
    Shot(QStringLiteral("2_stray_keys"));
    ClickInWindow(kDataEntryFace);
    session->Key(QStringLiteral("ctrl+a"));

    // Today's purchase for the overdue enterprise: the icon shows the level of the rest.
    // Its save comes after the stray keys, so the register it shows has seen them too.
    session->Type(QStringLiteral("91110000old"));
    Enter(7);
    rows = WaitForRegister([](const auto &r) { return r.size() >= 4 && r[1].gmts == 0; });
    ASSERT_EQ(rows.size(), 4u) << "a row stored by a stray key";
    EXPECT_TRUE(
        std::none_of(rows.begin(), rows.end(), [](const RegisterRow &r) { return r.qysh == kStray; }));
    EXPECT_EQ(rows[1], BoughtToday(start[1]));
    EXPECT_STREQ(Name(WaitForIcon(Notebook::Blue, QStringLiteral("3_icon"))), "blue");
    Shot(QStringLiteral("3_overdue_served"));

    // A purchase date that is not a date: the register refuses the new row.
    session->Type(kRefused);
    Enter(3);
    session->Key(QStringLiteral("ctrl+a"));
    session->Type(QStringLiteral("abc"));
    Enter(4);
    const auto box = WaitForBox(QStringLiteral("ruvo"));
    ASSERT_TRUE(box) << "no error box";
    const auto boxGeometry = session->Info(*box)->geometry;
    session->Screenshot(ArtifactName(QStringLiteral("4_error_box")), boxGeometry);
    // The message is selectable: an officer can copy it.
    EXPECT_EQ(BoxMessage(*session, *box), QStringLiteral("Invalid value for field 'gmrq'"));
    EXPECT_TRUE(CloseBox(*session, *box)) << "the box did not close";
    Shot(QStringLiteral("5_after_the_box"));

    QuitFromTheTrayMenu();
    ASSERT_EQ(ruvo->WaitForExit(), 0) << ruvo->Output().toStdString();

    const auto stored = ReadRegister(folder.Register());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored,
              (std::vector<RegisterRow>{BoughtToday(start[0]), BoughtToday(start[1]), start[2], rows[3],
                                        RegisterRow{kRefused, std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt}}))
        << "the refused row, left pending with its tax number, is posted on quit";
}
