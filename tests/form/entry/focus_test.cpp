// How the officer moves through the entry row: Enter, Tab and the mouse, and what runs
// when the focus leaves a field.
#include "entry_row_fixture.h"

namespace {

std::vector<RegisterRow> Register() {
    return {KnownEnterprise(), Enterprise(QStringLiteral("A-2"), {}, {}, 4)};
}

TEST_F(EntryRowTest, SevenEntersLookUpWalkTheFieldsAndSubmit) {
    Start(Register());
    Type(QStringLiteral("91110000abc"));
    const std::vector<QWidget *> walk = {form->Edit2, form->Edit3, form->Edit4,
                                         form->Edit5, form->Edit6, form->BitBtn1};

    for (QWidget *next : walk) {
        Enter();
        ASSERT_EQ(Focused(), next);
        EXPECT_EQ(EntryTexts(), (QStringList{kKnownTaxNo, "京华商贸", "张三", DateText(0), "0", "李四"}))
            << "Enter is swallowed, never typed";
        EXPECT_EQ(Stored(), Register()) << "nothing is written before the button is pressed";
    }
    Enter();

    EXPECT_EQ(Stored(), (std::vector<RegisterRow>{KnownEnterprise(0), Register()[1]}));
    EXPECT_EQ(Focused(), form->Edit1);
    EXPECT_EQ(EntryTexts(), QStringList(6, QString()));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

// The grid takes the focus only when clicked: Tab cycles the seven controls of the row.
TEST_F(EntryRowTest, TabCyclesTheEntryRowWithoutTheGrid) {
    Start(Register());
    const std::vector<QWidget *> order = {form->Edit2, form->Edit3,   form->Edit4, form->Edit5,
                                          form->Edit6, form->BitBtn1, form->Edit1};
    for (QWidget *next : order) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focused(), next);
    }
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Focused(), *it);
    }
    EXPECT_TRUE(Stored() == Register()) << "walking over the button does not press it";
}

struct ClickCase {
    const char *name;
    bool fromTheDate; // else from the tax number
    QString typed;
    RegisterRow stored;
};

const ClickCase kClicks[] = {
    // The lookup fills the row before the submission reads it.
    {"FromTheTaxNumber", false, "91110000abc", KnownEnterprise(0)},
    // The day count follows the date before the submission reads it.
    {"FromTheDate", true, DateText(-5), KnownEnterprise(5)},
};

// The click takes the focus first, so the field's exit handler has done its work when the
// submission reads the entry row; one click is enough.
class ClickOnSubmit : public EntryRowTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickOnSubmit, RunsTheExitHandlerOfTheFocusedFieldFirst) {
    const ClickCase &c = GetParam();
    Start(Register());
    if (c.fromTheDate) {
        Fill(form->Edit1, kKnownTaxNo);
        Enter();
        Fill(form->Edit4, c.typed);
    } else {
        Fill(form->Edit1, c.typed);
    }

    Click(form->BitBtn1);

    EXPECT_EQ(Stored()[0], c.stored);
    EXPECT_EQ(Focused(), form->Edit1);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EntryRow, ClickOnSubmit, ::testing::ValuesIn(kClicks),
                         [](const auto &info) { return std::string(info.param.name); });

// A box raised while the focus leaves the field takes the click: nothing is submitted until
// the officer clicks again. Here the box is the duplicate warning of the row the lookup leaves.
TEST_F(EntryRowTest, ClickIsDroppedWhenTheExitHandlerShowsABox) {
    const std::vector<RegisterRow> rows = {Enterprise("DUP-1", "甲", {}, 3),
                                           Enterprise("DUP-1", "乙", {}, 4)};
    Start(rows, /*uniqueTaxNo=*/false);
    Fill(form->Edit1, QStringLiteral("NEW-1"));

    Click(form->BitBtn1);

    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("税号重复！")});
    EXPECT_EQ(Stored(), rows);
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral("NEW-1"));
    EXPECT_EQ(form->Edit4->Text(), DateText(0)) << "the lookup itself ran";

    Click(form->BitBtn1);

    std::vector<RegisterRow> appended = rows;
    appended.push_back(Enterprise("NEW-1", {}, {}, 0));
    EXPECT_EQ(Stored(), appended);
}

} // namespace
