// An import from the tray is all or nothing, whatever runs while its progress lets events
// through: a new day's refresh asked for meanwhile waits for the import's end instead of
// committing the import's rows so far with a transaction of its own.
#include "server_program.h"

#include "db/database.h"

#include <QTimer>

namespace {

constexpr int kRows = 3000; // long enough for its progress to let events through many times

class ImportAlone : public ServerProgramTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        AddServerRow(QStringLiteral("OLD"), 3);
        // The server refuses the file's last row, as it would a row breaking a rule of its own.
        other->Exec(QStringLiteral("create function refuse_last() returns trigger language plpgsql as $$ "
                                   "begin raise exception 'refused'; end $$"));
        other->Exec(QStringLiteral("create trigger refuse_last before insert on dat for each row "
                                   "when (new.qysh = 'LAST00000000000') execute function refuse_last()"));
        ASSERT_NO_FATAL_FAILURE(StartOnServer());
        // Yesterday's counts, so that the new day's refresh has rows to write.
        other->Exec(QStringLiteral("update dat set gmts = gmts - 1"));
    }
};

TEST_F(ImportAlone, ARefusedLastRowLeavesTheRegisterUntouchedThoughTheDayChangedMeanwhile) {
    QByteArray csv = QByteArrayLiteral("企业税号,企业名称\n");
    for (int i = 0; i < kRows; ++i)
        csv += QStringLiteral("T%1,企业%1\n").arg(i, 14, 10, QLatin1Char('0')).toUtf8();
    csv += "LAST00000000000,refused\n";
    folder.WriteFile(QStringLiteral("in.csv"), csv);

    // The new day comes while the import's transaction is open.
    bool dayChangedInside = false;
    QTimer day;
    day.setInterval(1);
    QObject::connect(&day, &QTimer::timeout, [&] {
        if (dayChangedInside || !DefaultDatabase()->InTransaction()) return;
        dayChangedInside = true;
        form->DayChanged();
    });
    day.start();
    AnswerFileDialog(folder.FilePath(QStringLiteral("in.csv")));
    form->ImportItem->Action()->trigger();
    day.stop();

    ASSERT_TRUE(dayChangedInside) << "the import's progress never let the day change in";
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("没有导入，登记簿没有改动")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_EQ(ServerRows(), 1) << "rows of the refused import were committed";
    EXPECT_EQ(other->Scalar(QStringLiteral("select gmts from dat where qysh = 'OLD'")), QStringLiteral("2"))
        << "the day's refresh ran inside the import";

    // Once the import has ended, the new day's refresh follows at the next idle moment.
    Click(form->SpeedButton1);
    EXPECT_TRUE(WaitFor([&] {
        return other->Scalar(QStringLiteral("select gmts from dat where qysh = 'OLD'")) ==
               QStringLiteral("3");
    }));
}

} // namespace
