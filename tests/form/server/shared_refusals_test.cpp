// Two officers writing the same register on the server: the server's refusals reach the
// officer as the file's do, and nothing typed is lost.
#include "server_program.h"

#include <QLineEdit>

namespace {

using SharedRefusals = ServerProgramTest;

// The other officer saved the same enterprise while this one was typing it (so the listing,
// held back by the typing, does not show it yet).
TEST_F(SharedRefusals, ATaxNumberAnotherOfficerSavedMeanwhileIsTheDuplicateWarning) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    AddServerRow(QStringLiteral("OLD"), 3);
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    Click(form->SpeedButton1);
    Type(QStringLiteral("91110000ab"));
    ASSERT_FALSE(RefreshPending());
    AddServerRow(QStringLiteral("91110000AB"), 2);
    ASSERT_TRUE(WaitForRefreshHeldBack())
        << "the other officer's save never reached the program, or did not wait";
    Key(Qt::Key_Return); // the lookup finds nothing in the listing as it stands
    Type(QStringLiteral("新企业"));

    Click(form->BitBtn1);

    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral("91110000ab"));
    EXPECT_EQ(form->Edit2->Text(), QStringLiteral("新企业"));
    EXPECT_EQ(ServerRows(), 2);
}

TEST_F(SharedRefusals, ARowAnotherOfficerDeletedIsTheRowGoneRefusalWithTheEditKept) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    AddServerRow(QStringLiteral("A"), 5);
    AddServerRow(QStringLiteral("B"), 6);
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    Click(form->SpeedButton1);
    ClickCell(Position(QStringLiteral("qymc")), DisplayRowOf(QStringLiteral("B")));
    Type(QStringLiteral("改名"));
    ASSERT_FALSE(RefreshPending());
    other->Exec(QStringLiteral("delete from dat where qysh = 'B'"));
    ASSERT_TRUE(WaitForRefreshHeldBack())
        << "the other officer's delete never reached the program, or did not wait";
    ASSERT_EQ(form->Query1->State(), TDataSetState::dsEdit) << "the refresh waits for the pending edit";

    Key(Qt::Key_Up); // leaving the row posts it

    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("这条记录已被其他程序删除，无法保存！")});
    EXPECT_EQ(ServerRows(), 1);
    ASSERT_TRUE(WaitFor([&] { return DisplayRowOf(QStringLiteral("B")) < 0; }));
}

} // namespace
