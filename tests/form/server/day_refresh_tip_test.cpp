// A day-count refresh of many steps on a server register: the tray's tooltip says it runs, and
// the level follows its end, at start and at a day change.
#include "server_program.h"

namespace {

const QString kRefreshing = QStringLiteral("正在更新购买天数…");
constexpr int kRows = 12000; // three steps

class LongDayRefresh : public ServerProgramTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        // Yesterday's counts; the oldest purchase lies 60 days back, so the level is 3.
        other->Exec(
            QStringLiteral("insert into dat (qysh, gmrq, gmts) select 'T' || i, current_date - i % 61, "
                           "i % 61 - 1 from generate_series(1, $1::int) i"),
            {QString::number(kRows)});
    }
    // The tooltips the tray was given, in order.
    QStringList Tips() const {
        QStringList tips;
        for (const ShellCall &call : shell.calls)
            if (call.kind == ShellCall::Kind::AddIcon || call.kind == ShellCall::Kind::ModifyIcon)
                tips << QString::fromUtf8(call.data.szTip);
        return tips;
    }
    qint64 RowsNotToday() {
        return other->Count(
            QStringLiteral("select 1 from dat where gmts is distinct from current_date - gmrq"));
    }
};

TEST_F(LongDayRefresh, AtStartTheTipSaysSoAndTheLevelFollowsItsEnd) {
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    EXPECT_EQ(RowsNotToday(), 0);
    const QStringList tips = Tips();
    ASSERT_GE(tips.size(), 2) << tips.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tips.first().contains(kRefreshing)) << "the icon is there while it runs";
    EXPECT_FALSE(tips.last().contains(kRefreshing));
    EXPECT_TRUE(tips.last().contains(QStringLiteral("超过55天"))) << tips.last().toStdString();
    EXPECT_EQ(AlertLevel, 3);
    EXPECT_EQ(shell.Count(ShellCall::Kind::DeleteIcon), 1) << "the first level found replaces the icon once";
}

TEST_F(LongDayRefresh, AtADayChangeTheTipSaysSoWhileItRuns) {
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    other->Exec(QStringLiteral("update dat set gmts = gmts - 1"));
    shell.Clear();
    form->DayChanged();
    EXPECT_TRUE(WaitFor([&] { return RowsNotToday() == 0; }));
    EXPECT_TRUE(WaitForRefreshDone());
    const QStringList tips = Tips();
    ASSERT_GE(tips.size(), 2) << tips.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tips.first().contains(kRefreshing)) << tips.first().toStdString();
    EXPECT_FALSE(tips.last().contains(kRefreshing)) << tips.last().toStdString();
}

} // namespace
