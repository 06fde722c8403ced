/*
 * Checks inline editing in the grid. The tests cover how typing opens an editor and puts the
 * dataset into edit, and how the text reaches the record before a column change and the table on a
 * row change. They check that a refused value or post keeps the cursor where it is, that new rows
 * appear past the last one and vanish when left untouched, and how Esc works. They also cover the
 * read-only day-count column, Ctrl+Delete with its confirmation, and typing into an empty listing.
 * The fixture holds rows T1 甲 and T2 乙, both with 10 days, and logs events. Field reads the
 * dataset's current record, while Stored reads what the table holds.
 */
#include "grid_fixture.h"

#include "db/field.h"

#include <QApplication>

namespace {

class EditingTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        CreateRegister({{"T1", "甲", 45000, 10}, {"T2", "乙", 45000, 10}});
        OpenListing();
        LogEvents();
    }

    // Reads the current record as text, including changes that have not been posted yet.
    QString Field(const char *name) const {
        return query->FieldByName(QString::fromLatin1(name))->AsString();
    }
    // Returns the text of the focused line edit only when that editor lives inside the grid.
    // Otherwise it returns a placeholder, so a test can see that the editor is closed.
    QString EditorText() const {
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && grid->isAncestorOf(editor) ? editor->text() : QStringLiteral("<no editor>");
    }
};

TEST_F(EditingTest, TypingStartsAnEditAndTheTextIsWrittenBeforeTheColumnChanges) {
    ClickCell(kColQymc, 0);
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    Type(QStringLiteral("张三"));
    EXPECT_EQ(query->State(), TDataSetState::dsEdit);
    EXPECT_EQ(EditorText(), QStringLiteral("张三"));

    QString seenByExit;
    grid->OnColExit = [&](TObject *) { seenByExit = Field("qymc"); };
    Key(Qt::Key_Right); // the caret stands at the end, so the key leaves the text
    EXPECT_EQ(seenByExit, QStringLiteral("张三"));
    EXPECT_EQ(grid->SelectedIndex(), kColFrxm);
    EXPECT_EQ(Stored("qymc", 1), QStringLiteral("甲")) << "written into the row, not yet posted";

    // Moving down to record 2 posts the edit, and only then does the table hold the new name.
    Key(Qt::Key_Down);
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(Stored("qymc", 1), QStringLiteral("张三"));
}

// An invalid date stops the move: Right shows a box, keeps the column, logs no exit and leaves
// "abc" in the editor. Down then shows a second box and the record does not change.
TEST_F(EditingTest, RefusedTextKeepsTheColumnTheRowAndTheText) {
    ClickCell(kColGmrq, 0);
    Type(QStringLiteral("abc"));
    log.clear();

    Key(Qt::Key_Right);
    EXPECT_EQ(boxes.Texts(), QStringList{"'abc' is not a valid date."});
    EXPECT_EQ(grid->SelectedIndex(), kColGmrq);
    EXPECT_TRUE(log.isEmpty()) << "no column exit: " << log.join(", ").toStdString();
    EXPECT_EQ(EditorText(), QStringLiteral("abc"));

    Key(Qt::Key_Down);
    EXPECT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(query->RecNo(), 1);
    EXPECT_TRUE(log.isEmpty()) << "no scroll events: " << log.join(", ").toStdString();
    EXPECT_EQ(EditorText(), QStringLiteral("abc"));
}

// With daAbort set, the failed post shows no box. The cursor stays on record 2 in edit state,
// still holding the refused value.
TEST_F(EditingTest, ARefusedPostKeepsTheCursorOnTheRow) {
    query->OnPostError = [](TDataSet *, EDatabaseError &, TDataAction &action) {
        action = TDataAction::daAbort;
    };
    ClickCell(kColQysh, 1);
    Type(QStringLiteral("T1")); // the unique index refuses it
    log.clear();
    Key(Qt::Key_Up);
    EXPECT_TRUE(boxes.boxes.empty()) << "an abandoned post is silent";
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(query->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Field("qysh"), QStringLiteral("T1"));
}

// Down from the last row starts an insert. A second Down on that untouched new row does nothing,
// and Up cancels it, returning to record 2 with two rows.
TEST_F(EditingTest, DownPastTheLastRowAppendsAndUpDropsTheUntouchedRow) {
    ClickCell(kColQysh, 1);
    log.clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(query->State(), TDataSetState::dsInsert);
    EXPECT_EQ(query->DisplayRowCount(), 3);
    EXPECT_EQ(log, (QStringList{"before 2", "after 2", "before 2", "after 0"}));

    log.clear();
    Key(Qt::Key_Down);
    EXPECT_TRUE(log.isEmpty()) << "no second new row";
    EXPECT_EQ(query->DisplayRowCount(), 3);

    Key(Qt::Key_Up);
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(query->DisplayRowCount(), 2);
    EXPECT_EQ(StoredRowCount(), 2);
}

// Down posts the typed new row as the third stored row and starts another insert. Moving the focus
// away cancels that second, untouched row.
TEST_F(EditingTest, ANewRowIsStoredWhenLeftAndDroppedWhenUntouchedAtFocusLoss) {
    ClickCell(kColQysh, 1);
    Key(Qt::Key_Down);
    Type(QStringLiteral("T9"));
    Key(Qt::Key_Down); // stores the row, then starts another one
    EXPECT_EQ(StoredRowCount(), 3);
    EXPECT_EQ(Stored("qysh", 3), QStringLiteral("T9"));
    EXPECT_EQ(query->State(), TDataSetState::dsInsert);

    ClickOther();
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query->DisplayRowCount(), 3);
    EXPECT_EQ(StoredRowCount(), 3);
}

// Focus loss closes the editor and writes the text into the record, but the row stays in edit
// until it is posted explicitly.
TEST_F(EditingTest, LeavingTheGridWritesTheTextIntoTheRowWithoutPosting) {
    ClickCell(kColQymc, 1);
    Type(QStringLiteral("新名"));
    ClickOther();
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(query->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Field("qymc"), QStringLiteral("新名"));
    EXPECT_EQ(Stored("qymc", 2), QStringLiteral("乙"));
    query->Post();
    EXPECT_EQ(Stored("qymc", 2), QStringLiteral("新名"));
}

// The first Esc discards only the editor's "y" and keeps the "x" already written into the row. The
// second Esc cancels the whole edit, restoring 甲.
TEST_F(EditingTest, EscTakesBackTheTypingThenCancelsTheRow) {
    ClickCell(kColQymc, 0);
    Type(QStringLiteral("x"));
    Key(Qt::Key_Right); // "x" is in the row now
    Type(QStringLiteral("y"));

    Key(Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(query->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Field("frxm"), QString());
    EXPECT_EQ(Field("qymc"), QStringLiteral("x"));

    Key(Qt::Key_Escape);
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Field("qymc"), QStringLiteral("甲"));
    EXPECT_EQ(Stored("qymc", 1), QStringLiteral("甲"));
}

// The first Esc closes the editor and the second cancels the insert, leaving record 2 current and
// nothing stored.
TEST_F(EditingTest, EscOnANewRowDropsIt) {
    ClickCell(kColQysh, 1);
    Key(Qt::Key_Down);
    Type(QStringLiteral("T7"));
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(StoredRowCount(), 2);
}

// The gmts column opens no editor when typed into, and the dataset stays in browse state.
TEST_F(EditingTest, TheDayCountColumnIgnoresTyping) {
    ClickCell(kColGmts, 0);
    Type(QStringLiteral("5"));
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Field("gmts"), QStringLiteral("10"));
}

// Ctrl+Delete asks "Delete record?" with Ok and Cancel. Cancel keeps both rows, and Ok deletes the
// current row T1, leaving T2 current.
TEST_F(EditingTest, CtrlDeleteDeletesTheRowOnlyAfterConfirmation) {
    ClickCell(kColQysh, 0);
    boxes.SetNextAnswer(QMessageBox::Cancel);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, QStringLiteral("Delete record?"));
    EXPECT_EQ(boxes.boxes[0].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(StoredRowCount(), 2);

    boxes.SetNextAnswer(QMessageBox::Ok);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(StoredRowCount(), 1);
    EXPECT_EQ(query->DisplayRowCount(), 1);
    EXPECT_EQ(Field("qysh"), QStringLiteral("T2"));
}

// After both rows are deleted, typing starts an insert with the typed character in the editor.
// Return then writes it into qysh.
TEST_F(EditingTest, TypingIntoAnEmptyListingStartsTheFirstRow) {
    query->Delete();
    query->Delete();
    ASSERT_EQ(query->DisplayRowCount(), 0);
    grid->setFocus();
    Type(QStringLiteral("张"));
    EXPECT_EQ(query->State(), TDataSetState::dsInsert);
    EXPECT_EQ(EditorText(), QStringLiteral("张"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Field("qysh"), QStringLiteral("张"));
}

} // namespace
