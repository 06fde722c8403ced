// Undo in an office register on the test server: a grid edit taken back after a colleague
// deleted the row comes back only on a second yes, and only once.
#include "server_program.h"

namespace {

class OfficeUndo : public ServerProgramTest {
  protected:
    void StartWithRows() {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        AddServerRow(QStringLiteral("R1"), 5);
        AddServerRow(QStringLiteral("R2"), 6);
        ASSERT_NO_FATAL_FAILURE(StartOnServer());
        Click(form->SpeedButton1);
    }
    void RenameInTheGrid(const QString &taxNo, const QString &name) {
        const int row = DisplayRowOf(taxNo);
        ClickCell(Position(QStringLiteral("qymc")), row);
        Type(name);
        Key(row == 0 ? Qt::Key_Down : Qt::Key_Up); // leaving the row posts it
    }
};

TEST_F(OfficeUndo, ARowAColleagueDeletedComesBackOnlyOnTheSecondYes) {
    ASSERT_NO_FATAL_FAILURE(StartWithRows());
    RenameInTheGrid(QStringLiteral("R1"), QStringLiteral("改名"));
    ASSERT_EQ(ServerValue(QStringLiteral("R1"), QStringLiteral("qymc")), QStringLiteral("改名"));
    other->Exec(QStringLiteral("delete from dat where qysh = 'R1'"));

    // The first yes is to the undo, the no to putting the deleted row back: nothing written.
    boxes.SetNextAnswer(QMessageBox::Yes);
    boxes.SetNextAnswer(QMessageBox::No);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[1].Text.contains(QStringLiteral("企业 R1 已被 "))) << boxes.boxes[1].Text.toStdString();
    EXPECT_TRUE(boxes.boxes[1].Text.contains(QStringLiteral("删除")));
    EXPECT_EQ(ServerRows(), 1);

    boxes.SetNextAnswer(QMessageBox::Yes);
    boxes.SetNextAnswer(QMessageBox::Yes);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ServerValue(QStringLiteral("R1"), QStringLiteral("qymc")), QStringLiteral("R1"));
    EXPECT_EQ(ServerValue(QStringLiteral("R1"), QStringLiteral("gmts")), QStringLiteral("5"));
    EXPECT_EQ(ServerRows(), 2);
    ASSERT_TRUE(WaitFor([&] { return DisplayRowOf(QStringLiteral("R1")) >= 0; })) << "the grid shows it back";

    // Once: the key again puts nothing back a second time.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("没有可撤销的保存。"));
    EXPECT_EQ(ServerRows(), 2);
}

TEST_F(OfficeUndo, AColleaguesEditSinceIsNamedAndKept) {
    ASSERT_NO_FATAL_FAILURE(StartWithRows());
    RenameInTheGrid(QStringLiteral("R2"), QStringLiteral("改名"));
    other->Exec(QStringLiteral("update dat set frxm = '张三' where qysh = 'R2'"));
    boxes.SetNextAnswer(QMessageBox::Yes);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    const QString role = other->Scalar(QStringLiteral("select session_user")).value_or(QString());
    EXPECT_TRUE(boxes.boxes[1].Text.startsWith(QStringLiteral("没有撤销：企业 R2 已被 %1于 ").arg(role)))
        << boxes.boxes[1].Text.toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("R2"), QStringLiteral("qymc")), QStringLiteral("改名"));
}

} // namespace
