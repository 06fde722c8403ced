// Each officer's own alerts: with a name chosen under "我的企业", the level, the tray icon, its
// tooltip and the alert view follow that officer's enterprises; entry mode sees them all.
#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/message_box_recorder.h"
#include "support/notebook_pixels.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

namespace {

// Fixture for one register of seven rows whose officers are set straight in the file. It records
// shell calls and message boxes. Each test writes the chosen officer into the config directory
// before calling Start, because the program reads that choice when it starts.
class OfficerAlerts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        // Working the counts through: 王五 holds W1 (60 days) and W2 (52), so 1 past 55 and 2 past
        // 50. 赵六 holds Z1 (57) and Z2 (70), so 2 and 2. Over all rows, W1, Z1, Z2 and NONE (80)
        // make 4 past 55, and W2 raises that to 5 past 50.
        RegisterFixture rows(folder.RegisterPath());
        // 王五: one past 55 days, one past 50; 赵六: two past 55; 李四: none past 50; one row
        // without an officer, past 55.
        rows.AddRow(QStringLiteral("W1"), 60);
        rows.AddRow(QStringLiteral("W2"), 52);
        rows.AddRow(QStringLiteral("W3"), 3);
        rows.AddRow(QStringLiteral("Z1"), 57);
        rows.AddRow(QStringLiteral("Z2"), 70);
        rows.AddRow(QStringLiteral("L1"), 20);
        rows.AddRow(QStringLiteral("NONE"), 80);
        // Order matters here. The prefix "W" matches W1, W2 and W3, so the padded names below must
        // come after it, or this update would overwrite them. NONE starts with none of these
        // prefixes and keeps no officer.
        SetOfficer(QStringLiteral("W"), QStringLiteral("王五"));
        SetOfficer(QStringLiteral("Z"), QStringLiteral("赵六"));
        SetOfficer(QStringLiteral("L"), QStringLiteral("李四"));
        // As imports keep them: spaces at either end, which the menu does not show.
        SetOfficer(QStringLiteral("W2"), QStringLiteral("王五 "));
        SetOfficer(QStringLiteral("W3"), QStringLiteral("  王五"));
        SetOfficer(QStringLiteral("Z2"), QStringLiteral(" 赵六 "));
    }

    // The rows whose tax number starts with `prefix` are `name`'s.
    void SetOfficer(const QString &prefix, const QString &name) const {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.RegisterPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        // The pattern is the prefix followed by '%', so "W" matches every tax number that starts
        // with W.
        sqlite3_prepare_v2(db, "update dat set glry=?1 where qysh like ?2 || '%'", -1, &stmt, nullptr);
        const QByteArray n = name.toUtf8(), p = prefix.toUtf8();
        sqlite3_bind_text(stmt, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        // A single step runs the whole update. SQLITE_DONE is returned even when no row matched.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // The same directory is handed to StartedProgram in Start, so this is the file the program
    // reads and writes its officer choice in.
    QString ConfFile() const { return QDir(config.path()).filePath(QStringLiteral("ruvo/ruvo.conf")); }
    void WriteOfficer(const QString &name) const {
        QSettings conf(ConfFile(), QSettings::IniFormat);
        conf.setValue(QStringLiteral("officer/name"), name);
    }
    // A missing key gives nullopt rather than an empty string, so a test can tell "全部企业" (key
    // removed) apart from a blanked name.
    std::optional<QString> ConfOfficer() const {
        QSettings conf(ConfFile(), QSettings::IniFormat);
        if (!conf.contains(QStringLiteral("officer/name"))) return std::nullopt;
        return conf.value(QStringLiteral("officer/name")).toString();
    }
    void Start() {
        // emplace destroys any program already held before it constructs the new one.
        program.emplace(config.path());
        form = program->Form();
    }
    QStringList Listed() const {
        QStringList taxNos;
        // Each record is read through an ActiveRecordScope at its index, in the order the query
        // holds them. That order is the alert view's order.
        for (int i = 0; i < form->Query1->RecordCount(); ++i) {
            TDataSet::ActiveRecordScope row(form->Query1, i);
            taxNos << form->Query1->FieldByName(QStringLiteral("qysh"))->AsString();
        }
        return taxNos;
    }
    QString LastTip() const {
        // Scans newest first and returns the latest add or modify. After shell.Clear with no such
        // call since, it returns an empty string.
        for (auto it = shell.calls.rbegin(); it != shell.calls.rend(); ++it)
            if (it->kind == ShellCall::Kind::AddIcon || it->kind == ShellCall::Kind::ModifyIcon)
                return QString::fromUtf8(it->data.szTip);
        return {};
    }
    // The colour of the icon last added, at the size the tray draws it from.
    Notebook LastIconColour() const {
        // Only AddIcon is looked at, because a ModifyIcon changes the tooltip alone (see the 赵六
        // step below).
        for (auto it = shell.calls.rbegin(); it != shell.calls.rend(); ++it)
            if (it->kind == ShellCall::Kind::AddIcon)
                return ColourOf(it->data.hIcon.pixmap(QSize(32, 32)).toImage());
        ADD_FAILURE() << "no icon added";
        return Notebook::Grey;
    }
    QMenu *Officers() const {
        QMenu *submenu = form->OfficerItem->Action()->menu();
        // The items are built when the menu is about to show. Emitting the signal therefore stands
        // in for one opening from the tray.
        emit submenu->aboutToShow();
        return submenu;
    }
    QAction *Item(const QString &caption) const {
        // Every call opens the menu again, so it finds items rebuilt after a name changes in the
        // register. It returns nullptr when no caption matches.
        for (QAction *action : Officers()->actions())
            if (action->text() == caption) return action;
        return nullptr;
    }

    QTemporaryDir config;
    TempProgramFolder folder;
    ShellRecorder shell;
    MessageBoxRecorder boxes;
    // Declared after folder and config, so it is destroyed before them.
    std::optional<StartedProgram> program;
    TForm1 *form = nullptr;
};

TEST_F(OfficerAlerts, WithANameTheLevelTheTipAndTheAlertViewAreThatOfficersAndEntryModeSeesAll) {
    struct Case {
        const char *officer; // "": none chosen
        int level;
        // The alert view lists the oldest purchase first.
        const char *tip;
        QStringList alertView;
    } cases[] = {
        {"",
         3,
         "Nelvata — 全部企业：超过55天 4 户，超过50天 5 户",
         {"NONE", "Z2", "W1", "Z1", "W2", "L1", "W3"}},
        {"王五", 3, "Nelvata — 王五：超过55天 1 户，超过50天 2 户", {"W1", "W2", "W3"}},
        // A name written into ruvo.conf by hand, with a space: the same officer.
        {"王五 ", 3, "Nelvata — 王五：超过55天 1 户，超过50天 2 户", {"W1", "W2", "W3"}},
        {"李四", 1, "Nelvata — 李四：超过55天 0 户，超过50天 0 户", {"L1"}},
        {"无此人", 1, "Nelvata — 无此人：超过55天 0 户，超过50天 0 户", {}},
    };
    // Each case starts a fresh program over the same register, with only the config differing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.officer);
        program.reset();
        shell.Clear();
        // Nothing removes the key between cases, so the empty case has to stay first. The "李四"
        // case shows that a name absent from 王五's rows gives level 1.
        if (*c.officer) WriteOfficer(QString::fromUtf8(c.officer));
        Start();
        EXPECT_EQ(AlertLevel, c.level);
        EXPECT_EQ(LastTip(), QString::fromUtf8(c.tip));
        EXPECT_EQ(Listed(), c.alertView);
        // Entry mode ignores the officer. All 7 rows are listed, and a duplicate check of Z1
        // counts exactly its one row.
        form->SpeedButton1Click(nullptr); // entry mode: the whole register
        EXPECT_EQ(Listed().size(), 7);
        EXPECT_EQ(form->CountTaxNo(QStringLiteral("Z1")), 1) << "duplicate checks see every row";
        form->SpeedButton3Click(nullptr); // back to the alert view
        EXPECT_EQ(Listed(), c.alertView);
        if (*c.officer) {
            // The menu shows trimmed names, so the hand-written "王五 " is found as "王五". 无此人
            // matches no row yet is listed and checked.
            const QString shown = QString::fromUtf8(c.officer).trimmed();
            ASSERT_NE(Item(shown), nullptr) << "a name no row carries is still listed";
            EXPECT_TRUE(Item(shown)->isChecked());
        }
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

TEST_F(OfficerAlerts, TheSubmenuStandsAboveLoginStartAndListsTheRegistersNamesAsChoices) {
    Start();
    const QList<QAction *> menu = form->PopupMenu1->Menu()->actions();
    // indexOf gives -1 when the submenu is not in the popup, which the next check catches.
    const qsizetype officer = menu.indexOf(form->OfficerItem->Action());
    ASSERT_GE(officer, 0);
    EXPECT_EQ(form->OfficerItem->Caption(), QStringLiteral("我的企业"));
    EXPECT_EQ(menu.at(officer + 1), form->LoginStartItem->Action());

    QStringList captions;
    for (QAction *action : Officers()->actions()) {
        if (action->isSeparator()) continue;
        captions << action->text();
        EXPECT_TRUE(action->isCheckable());
        EXPECT_NE(action->actionGroup(), nullptr) << "one choice at a time";
    }
    // In pinyin order: 李 (li), 王 (wang), 赵 (zhao); the row without an officer names none.
    EXPECT_EQ(captions, QStringList({"全部企业", "李四", "王五", "赵六"}));
    // With no officer in the config, "全部企业" is the checked choice.
    EXPECT_TRUE(Item(QStringLiteral("全部企业"))->isChecked());

    // Opened again and again over weeks in the tray: the same items, nothing added beside them.
    const QList<QAction *> items = Officers()->actions();
    // The child-object count catches actions or groups created on each opening and never freed,
    // even when the visible items stay the same.
    const qsizetype objects = Officers()->findChildren<QObject *>().size();
    for (int opening = 0; opening < 20; ++opening)
        Officers();
    EXPECT_EQ(Officers()->actions(), items) << "an opening made the items anew with no name changed";
    EXPECT_EQ(Officers()->findChildren<QObject *>().size(), objects) << "each opening leaves something behind";
    EXPECT_EQ(Officers()->findChildren<QActionGroup *>().size(), 1);

    // A name that comes: the items are made anew, still in one group.
    SetOfficer(QStringLiteral("NONE"), QStringLiteral("孙七"));
    captions.clear();
    for (QAction *action : Officers()->actions())
        if (!action->isSeparator()) captions << action->text();
    EXPECT_EQ(captions, QStringList({"全部企业", "李四", "孙七", "王五", "赵六"}));
    EXPECT_EQ(Officers()->findChildren<QActionGroup *>().size(), 1);
    EXPECT_EQ(Item(QStringLiteral("孙七"))->actionGroup(), Item(QStringLiteral("全部企业"))->actionGroup());
}

TEST_F(OfficerAlerts, ChoosingANameWritesItAndFollowsAtOnceAndAllRemovesIt) {
    Start();
    ASSERT_EQ(AlertLevel, 3);
    shell.Clear();

    // Three things change from 3 to 1 here: the config, the level and the view. Because the level
    // changed, exactly one new icon is added.
    Item(QStringLiteral("李四"))->trigger();
    EXPECT_EQ(ConfOfficer(), QStringLiteral("李四"));
    EXPECT_EQ(AlertLevel, 1);
    ASSERT_EQ(shell.Count(ShellCall::Kind::AddIcon), 1) << "the icon is not replaced";
    EXPECT_STREQ(Name(LastIconColour()), "grey") << "the icon does not turn grey";
    EXPECT_EQ(Listed(), QStringList({"L1"}));
    EXPECT_TRUE(Item(QStringLiteral("李四"))->isChecked());

    shell.Clear();
    Item(QStringLiteral("王五"))->trigger();
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_STREQ(Name(LastIconColour()), "red");
    EXPECT_EQ(LastTip(), QStringLiteral("Nelvata — 王五：超过55天 1 户，超过50天 2 户"));

    shell.Clear();
    // 赵六 also gives level 3. The level stays the same, so only the tooltip is modified: Z1 (57)
    // and Z2 (70) give 2 past 55 and 2 past 50.
    Item(QStringLiteral("赵六"))->trigger();
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), 0) << "the level stayed: the icon is not replaced";
    ASSERT_EQ(shell.Count(ShellCall::Kind::ModifyIcon), 1) << "the tooltip alone changes";
    EXPECT_EQ(LastTip(), QStringLiteral("Nelvata — 赵六：超过55天 2 户，超过50天 2 户"));

    Item(QStringLiteral("全部企业"))->trigger();
    // Choosing everyone removes the key instead of writing an empty name, and the alert view goes
    // back to all 7 rows.
    EXPECT_EQ(ConfOfficer(), std::nullopt);
    EXPECT_EQ(Listed().size(), 7);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(OfficerAlerts, AnotherRowOfTheOfficersChangingMovesTheLevelAsItDoesForAll) {
    WriteOfficer(QStringLiteral("李四"));
    Start();
    ASSERT_EQ(AlertLevel, 1);
    // Another enterprise comes to 李四 (its 管理人员 changed), long past 55 days.
    SetOfficer(QStringLiteral("Z2"), QStringLiteral("李四"));
    form->RefreshAlertLevel();
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(LastTip(), QStringLiteral("Nelvata — 李四：超过55天 1 户，超过50天 1 户"));
}

} // namespace
