#include "program_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <array>

namespace {

// A: alert view; E: entry mode; H: entry mode with the entry row put away by the close cross.
enum class State { A, E, H };
enum class Button { Entry, Alert, Close };

constexpr char kNewest[] = "N"; // first in the table's order
constexpr char kOldest[] = "O"; // first in purchase-date order
const QString kTypedName = QStringLiteral("甲企业");

class ViewModes : public ProgramGridTest {
  protected:
    void StartWithTwoRows() {
        AddRow(QString::fromLatin1(kNewest), 1);
        AddRow(QString::fromLatin1(kOldest), 30);
        ASSERT_NO_FATAL_FAILURE(Start());
    }

    // From the start (A) to the state, the way an operator gets there. The entry row gets a
    // text on the way, which it should keep while hidden.
    void Reach(State state) {
        if (state == State::A) return;
        Click(form->SpeedButton1);
        Click(form->Edit2);
        Type(kTypedName);
        if (state == State::H) {
            Click(form->SpeedButton2);
            form->RestoreWindow(); // as the tray icon's left press does; the state stays
            ASSERT_NO_FATAL_FAILURE(ActivateAgain());
        }
    }

    void Press(Button button) {
        TSpeedButton *buttons[] = {form->SpeedButton1, form->SpeedButton3, form->SpeedButton2};
        Click(buttons[int(button)]);
    }

    std::vector<QWidget *> EntryRow() const {
        return {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5, form->Edit6, form->BitBtn1};
    }

    bool EntryRowShown() const {
        int shown = 0;
        for (QWidget *control : EntryRow())
            shown += control->isVisible() ? 1 : 0;
        EXPECT_TRUE(shown == 0 || shown == 7) << shown << " of the entry row's controls shown";
        return shown == 7;
    }

    QLineEdit *Editor() const { return grid->findChild<QLineEdit *>(); }
};

struct StateCase {
    State from;
    Button button;
    State to;
    bool narrowed;
    bool reloaded;
};

const StateCase stateCases[] = {
    {State::A, Button::Entry, State::E, false, true}, {State::A, Button::Alert, State::A, false, true},
    {State::A, Button::Close, State::A, true, false}, {State::E, Button::Entry, State::E, false, true},
    {State::E, Button::Alert, State::A, false, true}, {State::E, Button::Close, State::H, true, true},
    {State::H, Button::Entry, State::E, false, true}, {State::H, Button::Alert, State::A, false, true},
    {State::H, Button::Close, State::H, true, true},
};

class StateTable : public ViewModes, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTable, ModeEntryRowListingAndWindow) {
    const StateCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithTwoRows());
    Reach(c.from);
    const QString lastSaved = LastSavedTaxNo;
    ClickIndicator(1); // off the first row, where every opening puts the cursor
    ASSERT_EQ(form->Query1->RecNo(), 2);

    Press(c.button);

    const bool entryMode = c.to != State::A;
    EXPECT_EQ(BrowseMode, entryMode ? 0 : 1);
    EXPECT_EQ(EntryRowShown(), c.to == State::E);
    EXPECT_EQ(form->Width() == 0, c.narrowed);
    EXPECT_EQ(LastSavedTaxNo, c.button == Button::Alert ? QStringLiteral("** *") : lastSaved);
    if (c.reloaded) {
        EXPECT_EQ(form->Query1->RecNo(), 1);
        EXPECT_EQ(CurrentTaxNo(), QString::fromLatin1(c.to == State::E ? kNewest : kOldest))
            << "entry mode lists in the table's order, the other states by purchase date";
    } else {
        EXPECT_EQ(form->Query1->RecNo(), 2);
    }
    if (c.to == State::E) {
        EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    }
    EXPECT_EQ(form->Edit2->text(), c.from == State::A ? QString() : kTypedName);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

std::string Name(State state) {
    return std::string(1, "AEH"[int(state)]);
}
std::string Name(Button button) {
    const char *const names[] = {"Entry", "Alert", "Close"};
    return names[int(button)];
}

INSTANTIATE_TEST_SUITE_P(States, StateTable, ::testing::ValuesIn(stateCases), [](const auto &info) {
    return Name(info.param.from) + Name(info.param.button) + Name(info.param.to);
});

// A name typed into the grid and not yet written when a button is pressed.
struct PendingCase {
    State from;
    Button button;
    bool committed;
};

const PendingCase pendingCases[] = {
    {State::A, Button::Entry, false}, {State::E, Button::Entry, false}, {State::E, Button::Alert, false},
    {State::H, Button::Alert, false}, {State::E, Button::Close, true},  {State::H, Button::Close, true},
};

class PendingEdit : public ViewModes, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingEdit, IsDiscardedByTheModeButtonsAndCommittedByTheCloseCrossInEntryMode) {
    const PendingCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithTwoRows());
    Reach(c.from);
    ClickIndicator(DisplayRowOf(QString::fromLatin1(kNewest)));
    ClickCell(1, DisplayRowOf(QString::fromLatin1(kNewest)));
    Type(kTypedName);
    ASSERT_EQ(form->Query1->State(), TDataSetState::dsEdit);

    Press(c.button);

    EXPECT_EQ(Stored(QString::fromLatin1(kNewest)).qymc, c.committed ? kTypedName : QString());
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(Editor()->isVisible() && Editor()->text() == kTypedName)
        << "the typed text is gone from the grid";
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Buttons, PendingEdit, ::testing::ValuesIn(pendingCases),
                         [](const auto &info) { return Name(info.param.from) + Name(info.param.button); });

TEST_F(ViewModes, TheCloseCrossInTheAlertViewOnlyNarrowsEvenWithAnEditPending) {
    ASSERT_NO_FATAL_FAILURE(StartWithTwoRows());
    ClickCell(1, 0);
    Type(kTypedName);

    Press(Button::Close);

    EXPECT_EQ(form->Width(), 0);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Editor()->text(), kTypedName);
    EXPECT_EQ(Stored(QString::fromLatin1(kOldest)).qymc, QString());
}

TEST_F(ViewModes, TheCloseCrossInEntryModeOnAnEmptyListingAddsABlankRow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Reach(State::E);

    Press(Button::Close);

    EXPECT_EQ(StoredRows(), std::vector<StoredRow>{StoredRow{}});
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ViewModes, ARefusedCommitWarnsOnceAndLeavesTheRowInEditUnreloaded) {
    ASSERT_NO_FATAL_FAILURE(StartWithTwoRows());
    Reach(State::E);
    ClickIndicator(DisplayRowOf(QString::fromLatin1(kNewest)));
    Type(QString::fromLatin1(kOldest)); // the other row's tax number, refused by the register
    const std::vector<StoredRow> stored = StoredRows();

    Press(Button::Close);

    EXPECT_EQ(boxes.Texts(), QStringList{DuplicateWarning});
    EXPECT_EQ(form->Width(), 0);
    EXPECT_FALSE(EntryRowShown());
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsEdit);
    EXPECT_EQ(CurrentTaxNo(), QString::fromLatin1(kOldest));
    EXPECT_EQ(StoredRows(), stored);
    EXPECT_EQ(BrowseMode, 0);
}

// The entry row put away while one of its controls holds the focus, then a stray key.
enum class Focus { Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, BitBtn1 };

struct StrayKeyCase {
    State from;  // A and H are reached through entry mode, so the row has held the focus
    Focus focus; // where the focus is in entry mode before the switch
    Button button;
    Qt::Key key;
};

class StrayKey : public ViewModes, public ::testing::WithParamInterface<StrayKeyCase> {
  protected:
    // Entry mode with a tax number typed that no row holds, the focus moved on by Tab to where
    // the officer left it; then, for A and H, the alert view or the row put away.
    void ReachWithFocus(State state, Focus focus) {
        Click(form->SpeedButton1);
        Type(QStringLiteral("ZZ9"));
        for (int i = 0; i < int(focus); ++i)
            Key(Qt::Key_Tab);
        if (state == State::A) Click(form->SpeedButton3);
        if (state == State::H) {
            Click(form->SpeedButton2);
            form->RestoreWindow();
            ASSERT_NO_FATAL_FAILURE(ActivateAgain());
        }
    }

    // Counts each edit's exits from now on; the program's own handlers still run.
    void CountExits() {
        TEdit *const edits[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5, form->Edit6};
        for (int i = 0; i < 6; ++i) {
            edits[i]->OnExit = [this, i, handler = edits[i]->OnExit](TObject *sender) {
                ++exits[i];
                if (handler) handler(sender);
            };
        }
    }

    std::string EntryTexts() const {
        return QStringList{form->Edit1->Text(), form->Edit2->Text(), form->Edit3->Text(),
                           form->Edit4->Text(), form->Edit5->Text(), form->Edit6->Text()}
            .join(QLatin1Char('|'))
            .toStdString();
    }

    // The control of the entry row that the form gives its keys to, if any.
    QWidget *EntryRowFocus() const {
        for (QWidget *control : EntryRow())
            if (form->focusWidget() == control || control->hasFocus()) return control;
        return nullptr;
    }

    std::array<int, 6> exits{};
};

TEST_P(StrayKey, RunsOnlyTheFocusedFieldsExitAndTheKeyChangesNothing) {
    const StrayKeyCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithTwoRows());
    const std::vector<StoredRow> stored = StoredRows();
    ASSERT_NO_FATAL_FAILURE(ReachWithFocus(c.from, c.focus));
    CountExits();

    Press(c.button);

    std::array<int, 6> once{};
    if (c.from == State::E && c.focus != Focus::BitBtn1) once[int(c.focus)] = 1;
    EXPECT_EQ(exits, once) << "each edit's exits while the row was put away";
    EXPECT_FALSE(EntryRowShown());
    EXPECT_EQ(EntryRowFocus(), nullptr) << "a hidden control holds the focus";
    const std::string texts = EntryTexts();

    KeyToWindow(c.key);

    EXPECT_EQ(StoredRows(), stored);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse) << "no row left pending";
    EXPECT_EQ(EntryTexts(), texts);
    EXPECT_EQ(exits, once) << "the key ran no exit";
    EXPECT_FALSE(EntryRowShown());
    EXPECT_EQ(EntryRowFocus(), nullptr);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

std::vector<StrayKeyCase> StrayKeyCases() {
    std::vector<StrayKeyCase> cases;
    for (Button button : {Button::Alert, Button::Close}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Tab})
            for (State from : {State::E, State::A, State::H})
                cases.push_back({from, Focus::Edit1, button, key});
        // Elsewhere in the row, Enter: the key that submits.
        for (Focus focus : {Focus::Edit2, Focus::Edit4, Focus::Edit6, Focus::BitBtn1})
            cases.push_back({State::E, focus, button, Qt::Key_Return});
    }
    return cases;
}

std::string Name(Focus focus) {
    const char *const names[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "BitBtn1"};
    return names[int(focus)];
}
std::string Name(Qt::Key key) {
    return key == Qt::Key_Return ? "Enter" : key == Qt::Key_Space ? "Space" : "Tab";
}

INSTANTIATE_TEST_SUITE_P(Switches, StrayKey, ::testing::ValuesIn(StrayKeyCases()), [](const auto &info) {
    const StrayKeyCase &c = info.param;
    return Name(c.from) + Name(c.focus) + Name(c.button) + Name(c.key);
});

// A day count the officer typed stays as typed when the row is put away from another field.
TEST_F(ViewModes, ADayCountTypedStaysWhenTheRowIsPutAwayFromAnotherField) {
    ASSERT_NO_FATAL_FAILURE(StartWithTwoRows());
    Click(form->SpeedButton1);
    Type(QStringLiteral("ZZ9"));
    Click(form->Edit5); // the lookup has written today and 0
    Key(Qt::Key_End);
    Key(Qt::Key_Backspace);
    Type(QStringLiteral("7"));
    Click(form->Edit2);

    Press(Button::Alert);
    Press(Button::Entry);

    EXPECT_EQ(form->Edit5->Text(), QStringLiteral("7"));
}

} // namespace
