// "撤销上次导入" on a file and on a server: every row the import added or changed goes back,
// except the rows changed since, which are listed and left as they are.
#include "undo_register.h"

#include "register/change_undo.h"
#include "sysutils/datetime.h"


namespace {

class ImportUndoTest : public UndoRegister {
  protected:
};

// Three rows bought 4, 5 and 6 days ago. The import renames 91A and 91B, adds 91C, and gives 91K
// the name it already has; then the colleague renames 91B.
TEST_P(ImportUndoTest, RowsChangedSinceAreListedAndTheRestGoBack) {
    ColleagueAdds(QStringLiteral("91A000000000000"), QStringLiteral("甲旧"), 4);
    ColleagueAdds(QStringLiteral("91B000000000000"), QStringLiteral("乙旧"), 5);
    ColleagueAdds(QStringLiteral("91K000000000000"), QStringLiteral("不动"), 6);
    Import(QStringLiteral("企业税号,企业名称\n91A000000000000,甲新\n91B000000000000,乙新\n91C000000000000,丙新\n91K000000000000,不动\n").toUtf8());
    ASSERT_EQ(Row(QStringLiteral("91C000000000000")), QStringLiteral("91C000000000000|丙新|||||"));
    colleague.Exec(QStringLiteral("update dat set qymc='乙改' where qysh='91B000000000000'"));

    const std::optional<qint64> op = UndoableImport(*DefaultDatabase());
    ASSERT_TRUE(op.has_value());
    const qint64 writes = Writes();
    const ImportUndo outcome = UndoImport(*DefaultDatabase(), *op);
    EXPECT_FALSE(outcome.nothingToUndo);
    // Two undone: 91A gets its old name back and 91C is removed. 91B is kept and listed, and 91K
    // is not counted because it ends as it was before.
    EXPECT_EQ(outcome.undone, 2);
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].taxNo, QStringLiteral("91B000000000000"));
    EXPECT_EQ(outcome.kept[0].who, ToolName());
    // The counting trigger sees exactly the 91A update and the 91C delete.
    EXPECT_EQ(Writes(), writes + 2);

    EXPECT_EQ(Row(QStringLiteral("91A000000000000")), QStringLiteral("91A000000000000|甲旧|||%1|4|").arg(DaysAgoText(4)));
    // 91B keeps the colleague's name, not the import's or the one before it.
    EXPECT_EQ(Row(QStringLiteral("91B000000000000")), QStringLiteral("91B000000000000|乙改|||%1|5|").arg(DaysAgoText(5)));
    EXPECT_TRUE(Row(QStringLiteral("91C000000000000")).isEmpty());
    EXPECT_EQ(Row(QStringLiteral("91K000000000000")), QStringLiteral("91K000000000000|不动|||%1|6|").arg(DaysAgoText(6)));

    // Undone once: offered no more, and asked again it writes nothing.
    EXPECT_FALSE(UndoableImport(*DefaultDatabase()).has_value());
    // The same op undone a second time finds nothing to do and writes nothing.
    const ImportUndo again = UndoImport(*DefaultDatabase(), *op);
    EXPECT_EQ(again.undone, 0);
    EXPECT_EQ(Writes(), writes + 2);
}

TEST_P(ImportUndoTest, ALaterSaveOfTheOfficersOwnIsAChangeSinceToo) {
    ColleagueAdds(QStringLiteral("91A000000000000"), QStringLiteral("甲旧"), 4);
    Import(QStringLiteral("企业税号,企业名称\n91A000000000000,甲新\n91C000000000000,丙新\n").toUtf8());
    // The officer's own Entry save of 91C after the import makes 91C changed since, just as a
    // colleague's change would.
    Save(ChangeVia::Entry, QStringLiteral("update dat set frxm=:frxm where qysh=:qysh"),
         {QStringLiteral("李四"), QStringLiteral("91C000000000000")});
    const std::optional<qint64> op = UndoableImport(*DefaultDatabase());
    ASSERT_TRUE(op.has_value());
    const ImportUndo outcome = UndoImport(*DefaultDatabase(), *op);
    // Only 91A goes back; 91C keeps the import's name and the save's frxm, and is listed.
    EXPECT_EQ(outcome.undone, 1);
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].taxNo, QStringLiteral("91C000000000000"));
    EXPECT_EQ(Row(QStringLiteral("91C000000000000")), QStringLiteral("91C000000000000|丙新|李四||||"));
    // The save is still the officer's to undo.
    EXPECT_TRUE(UndoableSave(*DefaultDatabase()).has_value());
}

RUN_ON_EACH_ENGINE(ImportUndoTest);

} // namespace
