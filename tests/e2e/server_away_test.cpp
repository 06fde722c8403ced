// The register's server stops while an officer works, on a server of the test's own: the save
// in hand gets one message and loses nothing; once the server is back, the next save works.
#include "officer_day_row_print.h"
#include "officer_desk.h"
#include "server_register.h"
#include "support/raw_connection.h"
#include "support/throwaway_server.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

const QString kKnown = QStringLiteral("91110000ABC");
const QString kNew = QStringLiteral("91110000NEW");
const QString kName = QStringLiteral("Xin Qiye");
const QString kUnreachable =
    QStringLiteral("连接不上登记簿服务器，这次没有保存，填写的内容还在，请稍后再试！");

// Long enough for a second message, had one been coming, to show.
constexpr int kSecondMessageMs = 3000;

RegisterRow Known() {
    return {kKnown, QStringLiteral("Jinghua"), std::nullopt, std::nullopt, TodayDayNumber() - 10,
            10,     QStringLiteral("Li")};
}

} // namespace

class ServerAway : public testing::Test {
  protected:
    void SetUp() override {
        RUVO_NEED_X_SERVER();
        server.Start();
        RawConnection(server.Connection(QStringLiteral("postgres")))
            .Exec(QStringLiteral("CREATE DATABASE office"));
        connection = server.Connection(QStringLiteral("office"));
        desk = std::make_unique<OfficerDesk>(QStringLiteral("officer"));
        const auto failure = MakeServerRegister(desk->Session(), connection, {Known()});
        ASSERT_FALSE(failure) << failure->toStdString();
        ASSERT_TRUE(desk->Start(RegisterOn(connection))) << desk->Error().toStdString();
    }

    // The entry row's six fields, read from the officer's back to the tax number with
    // Shift+Tab; only leaving the date runs a step of its own, and that one never reaches the
    // register. A click puts the focus back into the window, which the box took.
    QStringList EntryRowFromTheEnd() {
        desk->ClickInWindow(kOfficerField);
        QStringList fields{desk->FocusedText()};
        for (int i = 0; i < 5; ++i) {
            desk->Key(QStringLiteral("shift+Tab"));
            fields.prepend(desk->FocusedText());
        }
        return fields;
    }

    ThrowawayServer server;
    QString connection;
    std::unique_ptr<OfficerDesk> desk;
};

TEST_F(ServerAway, TheSaveInHandGetsOneMessageLosesNothingAndTheNextSaveAfterTheRestartWorks) {
    // A new enterprise typed in while the server is up, the focus on the button.
    desk->ClickInWindow(kDataEntryFace);
    desk->Type(kNew);
    desk->Enter(1); // its lookup: today's date, 0 days, the officer of the current row
    desk->Type(kName);
    desk->Enter(5);
    desk->Shot(QStringLiteral("0_typed"));

    server.Stop();
    desk->Enter(1); // submitted
    const auto box = desk->WaitForBox();
    ASSERT_TRUE(box) << "no message: " << desk->Ruvo().Output().toStdString();
    EXPECT_EQ(desk->BoxMessage(*box), kUnreachable);
    EXPECT_TRUE(desk->CloseBox(*box));
    EXPECT_FALSE(desk->WaitForBox(QStringLiteral("ruvo"), kSecondMessageMs)) << "a second message";
    EXPECT_TRUE(desk->Ruvo().Running());
    EXPECT_TRUE(desk->Session().DockedIconOf(desk->Ruvo().Pid())) << "the icon went";

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/M/d"));
    EXPECT_EQ(EntryRowFromTheEnd(),
              (QStringList{kNew, kName, QString(), today, QStringLiteral("0"), QStringLiteral("Li")}))
        << "the entry row lost what was typed";
    desk->Shot(QStringLiteral("1_kept"));

    // The server back, the same fields submitted again: the lookup and the save reconnect.
    server.Start();
    desk->Enter(7);
    const RegisterRow saved{
        kNew, kName, std::nullopt, std::nullopt, TodayDayNumber(), 0, QStringLiteral("Li")};
    std::vector<RegisterRow> stored;
    EXPECT_TRUE(WaitUntil([&] {
        stored = ReadServerRegister(connection);
        return stored.size() == 2u;
    }));
    EXPECT_EQ(stored, (std::vector<RegisterRow>{Known(), saved}));
    EXPECT_EQ(desk->ViewableBoxes(), 0u) << "a message after the server came back";
    desk->Shot(QStringLiteral("2_saved"));
}
