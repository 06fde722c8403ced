// Undo of the officer's own last save, on a file and on a server: the old values go back as a
// new change; a colleague's change since, or a row deleted since, is never written over.
#include "undo_register.h"

#include "register/change_undo.h"
#include "register/history_entries.h"
#include "sysutils/datetime.h"

#include <chrono>
#include <thread>

namespace {

// The save also sets gmts to 0, which is why `after` ends in `|0|`.
const QString kRenameAndStamp =
    QStringLiteral("update dat set qymc=:qymc, gmrq=:gmrq, gmts=0 where qysh=:qysh");

class SaveUndoTest : public UndoRegister {
  protected:
    // The officer's save of 91A: a new name and today's date over a purchase ten days ago.
    qint64 SaveOver91A() {
        // 91A bought ten days ago with its day count of 10; the save puts today's date and 0 over
        // them.
        ColleagueAdds(QStringLiteral("91A"), QStringLiteral("旧名"), 10);
        return Save(ChangeVia::Entry, kRenameAndStamp,
                    {QStringLiteral("新名"), TDateTime(Date().Value), QStringLiteral("91A")});
    }
    // Both strings follow Row's order, qysh|qymc|frxm|lxdh|gmrq|gmts|glry.
    const QString before = QStringLiteral("91A|旧名|||%1|10|").arg(DaysAgoText(10));
    const QString after = QStringLiteral("91A|新名|||%1|0|").arg(DaysAgoText(0));
};

TEST_P(SaveUndoTest, PutsTheOldValuesBackAsANewChangeAndNeverTwice) {
    const qint64 op = SaveOver91A();
    ASSERT_EQ(Row(QStringLiteral("91A")), after);
    ASSERT_EQ(UndoableSave(*DefaultDatabase()), op);
    // The preview names each field with the saved value and the value it would go back to.
    EXPECT_TRUE(SaveUndoPreview(*DefaultDatabase(), op).contains(QStringLiteral("企业名称：新名 → 旧名")));

    const qint64 writes = Writes();
    EXPECT_EQ(UndoSave(*DefaultDatabase(), op).result, SaveUndo::Result::Undone);
    EXPECT_EQ(Row(QStringLiteral("91A")), before);
    // One write: the whole undo is a single update of the row.
    EXPECT_EQ(Writes(), writes + 1);
    // Read by tax number in lower case, with no row key.
    const std::vector<HistoryEntry> entries = ReadHistory(*DefaultDatabase(), {std::nullopt, QStringLiteral("91a"), true});
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().via, QStringLiteral("undo"));
    EXPECT_EQ(entries.front().kind, QStringLiteral("update"));
    // Index 1 is qymc. The undo is kept as a new change from the saved name back to the old one,
    // not as a removal of the save's entry.
    EXPECT_EQ(entries.front().oldValues[1], Variant(QStringLiteral("新名")));
    EXPECT_EQ(entries.front().newValues[1], Variant(QStringLiteral("旧名")));

    // Asked again, by the menu or the same key pressed twice: nothing more is written.
    EXPECT_FALSE(UndoableSave(*DefaultDatabase()).has_value());
    // NothingToUndo, even though the op is given explicitly again.
    EXPECT_EQ(UndoSave(*DefaultDatabase(), op).result, SaveUndo::Result::NothingToUndo);
    EXPECT_EQ(Writes(), writes + 1);
    EXPECT_EQ(Row(QStringLiteral("91A")), before);
}

TEST_P(SaveUndoTest, AColleaguesChangeSinceIsNamedAndNothingIsWritten) {
    const qint64 op = SaveOver91A();
    // The colleague changes frxm, a field the save did not touch, and that still blocks the undo
    // of the whole row.
    colleague.Exec(QStringLiteral("update dat set frxm='张三' where qysh='91A'"));
    const qint64 writes = Writes();
    const SaveUndo outcome = UndoSave(*DefaultDatabase(), op);
    EXPECT_EQ(outcome.result, SaveUndo::Result::ChangedSince);
    // `later` names who changed the row since and when, and says the row was not deleted.
    EXPECT_EQ(outcome.later.who, ToolName());
    EXPECT_TRUE(outcome.later.at.isValid());
    EXPECT_LE(std::abs(outcome.later.at.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_FALSE(outcome.later.deleted);
    EXPECT_EQ(Writes(), writes);
    // The row keeps both the save and the colleague's change.
    EXPECT_EQ(Row(QStringLiteral("91A")), QStringLiteral("91A|新名|张三||%1|0|").arg(DaysAgoText(0)));
}

TEST_P(SaveUndoTest, ARowDeletedSinceComesBackOnlyOnLeaveAndOnce) {
    const qint64 op = SaveOver91A();
    colleague.Exec(QStringLiteral("delete from dat where qysh='91A'"));
    const qint64 writes = Writes();
    // Asked without leave, the undo reports the deletion and who made it, and writes nothing.
    const SaveUndo asked = UndoSave(*DefaultDatabase(), op);
    EXPECT_EQ(asked.result, SaveUndo::Result::RowDeleted);
    EXPECT_EQ(asked.later.who, ToolName());
    EXPECT_TRUE(asked.later.deleted);
    EXPECT_EQ(Writes(), writes);
    EXPECT_TRUE(Row(QStringLiteral("91A")).isEmpty());

    // With the third argument true, the row is written back with its values from before the save,
    // in one write.
    EXPECT_EQ(UndoSave(*DefaultDatabase(), op, true).result, SaveUndo::Result::Undone);
    EXPECT_EQ(Row(QStringLiteral("91A")), before);
    EXPECT_EQ(Writes(), writes + 1);
    // Put back once: the same leave given again writes nothing.
    EXPECT_FALSE(UndoableSave(*DefaultDatabase()).has_value());
    EXPECT_EQ(UndoSave(*DefaultDatabase(), op, true).result, SaveUndo::Result::NothingToUndo);
    EXPECT_EQ(Writes(), writes + 1);
}

TEST_P(SaveUndoTest, AnAddedRowGoesAndADeletedOneComesBack) {
    // Undoing an Entry insert removes the new row.
    const qint64 added = Save(ChangeVia::Entry, QStringLiteral("insert into dat (qysh,qymc) values (:qysh,:qymc)"),
                              {QStringLiteral("91N"), QStringLiteral("新户")});
    EXPECT_EQ(UndoSave(*DefaultDatabase(), added).result, SaveUndo::Result::Undone);
    EXPECT_TRUE(Row(QStringLiteral("91N")).isEmpty());

    ColleagueAdds(QStringLiteral("91D"), QStringLiteral("删户"), 3);
    // Undoing a Grid delete brings the row back with its old name, date and day count of 3.
    const qint64 deleted = Save(ChangeVia::Grid, QStringLiteral("delete from dat where qysh=:qysh"), {QStringLiteral("91D")});
    ASSERT_EQ(UndoableSave(*DefaultDatabase()), deleted);
    EXPECT_EQ(UndoSave(*DefaultDatabase(), deleted).result, SaveUndo::Result::Undone);
    EXPECT_EQ(Row(QStringLiteral("91D")), QStringLiteral("91D|删户|||%1|3|").arg(DaysAgoText(3)));
    const qint64 writes = Writes();
    EXPECT_FALSE(UndoableSave(*DefaultDatabase()).has_value());
    EXPECT_EQ(UndoSave(*DefaultDatabase(), deleted).result, SaveUndo::Result::NothingToUndo);
    EXPECT_EQ(Writes(), writes);
}

TEST_P(SaveUndoTest, OnlyTheOfficersOwnNewestSaveIsOffered) {
    // An empty register offers nothing, and so do a colleague's insert and update.
    EXPECT_FALSE(UndoableSave(*DefaultDatabase()).has_value());
    ColleagueAdds(QStringLiteral("91B"), QStringLiteral("乙"), 1);
    colleague.Exec(QStringLiteral("update dat set qymc='丙' where qysh='91B'"));
    EXPECT_FALSE(UndoableSave(*DefaultDatabase()).has_value()); // a colleague's is not the officer's
    const qint64 first = SaveOver91A();
    const qint64 second = Save(ChangeVia::Grid, QStringLiteral("update dat set glry=:glry where qysh=:qysh"),
                               {QStringLiteral("王五"), QStringLiteral("91B")});
    EXPECT_NE(first, second);
    // Of two saves by the officer, only the newer one is offered.
    EXPECT_EQ(UndoableSave(*DefaultDatabase()), second);
}

TEST_P(SaveUndoTest, AColleaguesChangeInFlightIsWaitedForAndNotWrittenOver) {
    const qint64 op = SaveOver91A();
    // The colleague's change is written but not yet committed when the undo starts: the undo's
    // lock waits for it, and its check, made under the lock, sees it.
    colleague.Exec(GetParam() == TEngine::File ? QStringLiteral("begin immediate") : QStringLiteral("begin"));
    colleague.Exec(QStringLiteral("update dat set qymc='别人的' where qysh='91A'"));
    std::thread commitLater([this] {
        // The commit comes 700 ms later, so the undo starts while the colleague's transaction is
        // still open.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        colleague.Exec(QStringLiteral("commit"));
    });
    const SaveUndo outcome = UndoSave(*DefaultDatabase(), op);
    // Joined before the checks, so the commit has finished before Row reads through the same
    // colleague connection.
    commitLater.join();
    EXPECT_EQ(outcome.result, SaveUndo::Result::ChangedSince);
    EXPECT_EQ(outcome.later.who, ToolName());
    // The colleague's committed name stays; the undo wrote nothing over it.
    EXPECT_EQ(Row(QStringLiteral("91A")), QStringLiteral("91A|别人的|||%1|0|").arg(DaysAgoText(0)));
}

RUN_ON_EACH_ENGINE(SaveUndoTest);

} // namespace
