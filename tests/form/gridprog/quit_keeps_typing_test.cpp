#include "program_grid.h"

#include "forms/application.h"

#include <QAction>

namespace {

// What the officer left in the grid when the program is told to quit.
enum class Pending {
    TypedName,       // a name typed into a row, the cell not left
    DuplicateTaxNo,  // a tax number the register's unique index refuses, the cell not left
    UntouchedNewRow, // a new row appended by Down on the last row, nothing typed
};

// How the program is told: "退出" from the tray menu, or the session's end or a newer
// instance (a signal, a close request).
enum class Ending { Quit, EndRequest };

struct QuitCase {
    const char *name;
    Pending pending;
    Ending ending;
    bool ends;
    std::optional<QString> warning; // the one box shown
};

const QuitCase quitCases[] = {
    {"Quit_TypedName", Pending::TypedName, Ending::Quit, true, {}},
    {"Quit_DuplicateTaxNo", Pending::DuplicateTaxNo, Ending::Quit, false, DuplicateWarning},
    {"Quit_UntouchedNewRow", Pending::UntouchedNewRow, Ending::Quit, true, {}},
    {"EndRequest_TypedName", Pending::TypedName, Ending::EndRequest, true, {}},
    {"EndRequest_DuplicateTaxNo", Pending::DuplicateTaxNo, Ending::EndRequest, true, {}},
    {"EndRequest_UntouchedNewRow", Pending::UntouchedNewRow, Ending::EndRequest, true, {}},
};

class QuitWithARowPending : public ProgramGridTest, public ::testing::WithParamInterface<QuitCase> {
  protected:
    void SetUp() override {
        CreateRegister(/*uniqueTaxNo=*/true);
        AddRow(QStringLiteral("A"), 5);
        AddRow(QStringLiteral("B"), 5);
        ASSERT_NO_FATAL_FAILURE(Start());
        Click(form->SpeedButton1);
        before = StoredRows();
    }

    // Typed into the first row's cell, the cell not left.
    void TypeIntoFirstRow(int column, const QString &text) {
        ClickIndicator(0);
        for (int i = 0; i < column; ++i)
            Key(Qt::Key_Right);
        Key(Qt::Key_Return); // the editor, its text selected: typing replaces it
        Type(text);
        ASSERT_EQ(form->Query1->State(), TDataSetState::dsEdit);
    }

    void Leave(Pending pending) {
        switch (pending) {
        case Pending::TypedName:
            ASSERT_NO_FATAL_FAILURE(TypeIntoFirstRow(1, QStringLiteral("NEWNAME")));
            break;
        case Pending::DuplicateTaxNo:
            ASSERT_NO_FATAL_FAILURE(TypeIntoFirstRow(0, QStringLiteral("B")));
            break;
        case Pending::UntouchedNewRow:
            ClickIndicator(1);
            Key(Qt::Key_Down);
            ASSERT_EQ(form->Query1->State(), TDataSetState::dsInsert);
            break;
        }
        boxes.boxes.clear();
    }

    void Tell(Ending ending) {
        if (ending == Ending::Quit) {
            form->N1->Action()->trigger();
        } else {
            Application->RequestEnd();
            Application->Run(); // returns at once: the end was requested before the loop
        }
    }

    std::vector<StoredRow> before;
};

TEST_P(QuitWithARowPending, PostsAChangedRowOrStaysToShowWhyItCannot) {
    const QuitCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Leave(c.pending));
    Tell(c.ending);

    EXPECT_EQ(Application->Terminated(), c.ends);
    EXPECT_EQ(boxes.Texts(), c.warning ? QStringList{*c.warning} : QStringList{});
    std::vector<StoredRow> expected = before;
    if (c.pending == Pending::TypedName) expected[0].qymc = QStringLiteral("NEWNAME");
    EXPECT_EQ(StoredRows(), expected);
    if (!c.ends) {
        // Still open, the row still pending with what was typed: it can be corrected or discarded.
        EXPECT_EQ(form->Query1->State(), TDataSetState::dsEdit);
        EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("B"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitWithARowPending, ::testing::ValuesIn(quitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// After a refused post at "退出", Esc discards the row and "退出" then ends with the
// register as it was.
TEST_F(ProgramGridTest, ARowRefusedAtQuitIsDiscardedWithEscAndTheNextQuitEnds) {
    CreateRegister(/*uniqueTaxNo=*/true);
    AddRow(QStringLiteral("A"), 5);
    AddRow(QStringLiteral("B"), 5);
    ASSERT_NO_FATAL_FAILURE(Start());
    Click(form->SpeedButton1);
    const std::vector<StoredRow> before = StoredRows();
    ClickIndicator(0);
    Key(Qt::Key_Return);
    Type(QStringLiteral("B"));
    form->N1->Action()->trigger();
    ASSERT_FALSE(Application->Terminated());

    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    boxes.boxes.clear();
    form->N1->Action()->trigger();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(StoredRows(), before);
}

} // namespace
