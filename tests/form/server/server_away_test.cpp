// The server out of reach: at start the program says so once, naming the server, and waits in
// the tray for the officer's next action; during work only the operation in hand fails.
#include "server_program.h"

#include "db/database.h"

namespace {

using Kind = ShellCall::Kind;

// How the server is away at start, and how it comes back.
enum class Away { Unreachable, LoginRefused };

class AwayAtStart : public ServerProgramTest, public ::testing::WithParamInterface<Away> {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        AddServerRow(QStringLiteral("OLD"), 60);
        if (GetParam() == Away::Unreachable) {
            TakeServerAway();
        } else {
            role = QStringLiteral("%1_late").arg(database.Name()); // a role not made yet
            chosen.reset();
            chosen.emplace(connection + QStringLiteral(" user=") + role);
        }
    }
    void ComeBack() {
        if (GetParam() == Away::Unreachable) {
            BringServerBack();
            return;
        }
        other->Exec(QStringLiteral("create role %1 login").arg(role));
        other->Exec(QStringLiteral("grant select, insert, update, delete on dat to %1").arg(role));
    }
    void TearDown() override {
        if (!role.isEmpty()) {
            program.reset();
            SetDefaultDatabase(nullptr);
            other->Exec(QStringLiteral("drop owned by %1").arg(role));
            RawConnection(SharedServerConnection() + QStringLiteral(" dbname=postgres"))
                .Exec(QStringLiteral("drop role if exists %1").arg(role));
        }
    }

    QString role;
};

TEST_P(AwayAtStart, SaidOnceNamingTheServerTheIconStaysAndTheNextActionConnects) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString said = boxes.boxes[0].Text;
    EXPECT_TRUE(said.contains(database.Name())) << said.toStdString();
    EXPECT_TRUE(said.contains(reach.filePath(QStringLiteral("s"))))
        << "names the host: " << said.toStdString();
    EXPECT_EQ(shell.Count(Kind::AddIcon), 1) << "the tray icon is the way back";
    EXPECT_FALSE(form->Query1->Active());
    EXPECT_FALSE(QFile::exists(folder.RegisterPath()));
    EXPECT_FALSE(QFile::exists(folder.UserRegisterPath())) << "never a register file instead";

    // Still away: the officer's action is told so again, once, and goes no further.
    shell.Clear();
    Click(form->SpeedButton3);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_FALSE(form->Query1->Active());

    ComeBack();
    shell.Clear();
    Click(form->SpeedButton3);
    EXPECT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(form->Query1->Active());
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(Kind::AddIcon), 1) << "the icon follows the level found";
}

TEST_P(AwayAtStart, ShowingTheWindowFromTheTrayFinishesTheStart) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    ComeBack();
    TMessage click{WM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN, 0};
    form->Dispatch(click);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    ASSERT_TRUE(form->Query1->Active());
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(ServerValue(QStringLiteral("OLD"), QStringLiteral("gmts")), QStringLiteral("60"));
}

INSTANTIATE_TEST_SUITE_P(Server, AwayAtStart, ::testing::Values(Away::Unreachable, Away::LoginRefused),
                         [](const auto &info) {
                             return std::string(info.param == Away::Unreachable ? "Unreachable"
                                                                                : "LoginRefused");
                         });

using AwayDuringWork = ServerProgramTest;

TEST_F(AwayDuringWork, ASaveFailsWithTheEntryRowKeptAndTheNextSaveWorks) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    AddServerRow(QStringLiteral("OLD"), 3);
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    Click(form->SpeedButton1);
    Type(QStringLiteral("91110000NEW"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("新企业"));
    const QStringList typed = {form->Edit1->Text(), form->Edit2->Text(), form->Edit4->Text()};

    TakeServerAway();
    Click(form->BitBtn1);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("连接不上")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_EQ((QStringList{form->Edit1->Text(), form->Edit2->Text(), form->Edit4->Text()}), typed);
    EXPECT_EQ(ServerRows(), 1);

    BringServerBack();
    Click(form->BitBtn1);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("91110000NEW"), QStringLiteral("qymc")), QStringLiteral("新企业"));
    EXPECT_TRUE(form->Edit1->Text().isEmpty());
}

TEST_F(AwayDuringWork, ABackgroundRefreshSaysNothingAndComesOnceTheServerIsBack) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    AddServerRow(QStringLiteral("OLD"), 3);
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    TakeServerAway();
    other->Exec(QStringLiteral("update dat set gmrq = gmrq - 1")); // what midnight does
    form->DayChanged();
    form->DayChanged();
    ASSERT_TRUE(WaitForRefreshDone()) << "the refresh was left waiting rather than tried";
    EXPECT_TRUE(boxes.Texts().empty());

    BringServerBack();
    Click(form->SpeedButton3); // the officer's next action lets the waiting refresh run
    ASSERT_TRUE(WaitFor(
        [&] { return ServerValue(QStringLiteral("OLD"), QStringLiteral("gmts")) == QStringLiteral("4"); }));
    EXPECT_TRUE(boxes.Texts().empty());
}

// A view switch while the server is away keeps the listing it had: the next action reopens
// it, and the officer's entry works again.
TEST_F(AwayDuringWork, AViewSwitchThatFoundTheServerAwayIsMadeGoodByTheNextAction) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    AddServerRow(QStringLiteral("OLD"), 3);
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    TakeServerAway();
    Click(form->SpeedButton1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(form->Query1->RecordCount(), 1);

    BringServerBack();
    Click(form->Edit1);
    Type(QStringLiteral("91110000NEW"));
    Key(Qt::Key_Return);
    Click(form->BitBtn1);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ServerRows(), 2);
    EXPECT_TRUE(form->Query1->Active());
}

} // namespace
