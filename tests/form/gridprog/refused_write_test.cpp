// A grid edit of a row that another program deleted meanwhile: the post is refused with
// the real cause, and the listing read afresh drops the row.
#include "program_grid.h"

#include "db/database.h"

namespace {

TEST_F(ProgramGridTest, AnEditOfARowAnotherProgramDeletedIsRefusedAndTheRowLeavesTheListing) {
    AddRow(QStringLiteral("A"), 5);
    AddRow(QStringLiteral("B"), 6);
    ASSERT_NO_FATAL_FAILURE(Start());
    Click(form->SpeedButton1);
    ASSERT_EQ(BrowseMode, 0);
    ClickCell(Position(QStringLiteral("qymc")), DisplayRowOf(QStringLiteral("B")));
    TDatabase(folder.RegisterPath()).ExecDirect(QStringLiteral("delete from dat where qysh='B'"));
    const std::vector<StoredRow> left = StoredRows();

    Type(QStringLiteral("NEWNAME"));
    Key(Qt::Key_Up); // leaving the row posts it

    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("这条记录已被其他程序删除，无法保存！")});
    EXPECT_EQ(StoredRows(), left) << "nothing is written";
    // By the officer's next step the listing has been read afresh, without the row.
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    EXPECT_EQ(DisplayRowOf(QStringLiteral("B")), -1);
}

} // namespace
