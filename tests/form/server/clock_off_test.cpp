// A desk whose clock is two days behind (the whole test process runs under libfaketime, set by
// the build; the test server keeps the true time): the office's counts and what the officer
// saves carry the server's date, never the desk's, and the desk is told once.
#include "server_program.h"

#include <QDate>

namespace {

const QString kNewTaxNo = QStringLiteral("91110000NEW");

class ClockOff : public ServerProgramTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        AddServerRow(QStringLiteral("OLD"), 60);
        other->Exec(QStringLiteral("update dat set gmts = 0")); // an earlier day's count
    }
    QString ServerToday() { return *other->Scalar(QStringLiteral("select current_date::text")); }
};

TEST_F(ClockOff, TheCountsAndASaveCarryTheServersDateAndTheDeskIsToldOnce) {
    ASSERT_NE(QDate::currentDate().toString(Qt::ISODate), ServerToday())
        << "the desk's clock is not off: the test runs under libfaketime, which scripts/setup installs";
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("本机时钟与登记簿服务器相差")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("OLD"), QStringLiteral("gmts")), QStringLiteral("60"))
        << "counted from the desk's date";

    Click(form->SpeedButton1);
    Type(kNewTaxNo);
    Key(Qt::Key_Return);
    Type(QStringLiteral("新企业"));
    Click(form->BitBtn1);
    EXPECT_EQ(other->Scalar(QStringLiteral("select gmrq::text from dat where qysh = $1"), {kNewTaxNo}),
              ServerToday())
        << "the purchase carries the desk's date";
    EXPECT_EQ(ServerValue(kNewTaxNo, QStringLiteral("gmts")), QStringLiteral("0"));

    form->DayChanged(); // a later refresh says nothing again
    EXPECT_TRUE(WaitForRefreshDone());
    EXPECT_EQ(boxes.boxes.size(), 1u) << "said once";
}

} // namespace
