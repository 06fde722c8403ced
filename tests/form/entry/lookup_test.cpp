// Leaving the tax number looks it up and fills the entry row; leaving the date recounts
// the days.
#include "entry_row_fixture.h"

namespace {

const QString kNameless = QStringLiteral("91110000NONAME");

// The listing opens on the first row, whose officer a failed lookup takes.
std::vector<RegisterRow> Register() {
    return {KnownEnterprise(), Enterprise(kNameless, {}, {}, 20, {})};
}

struct LookupCase {
    const char *name;
    int currentRow;       // the grid row made current before the lookup
    QStringList before;   // Edit2, Edit3 and Edit6 as the officer left them
    QString typed;        // into Edit1
    QStringList after;    // Edit1 to Edit6 after leaving Edit1
    QString currentTaxNo; // of the grid's current row afterwards
};

const LookupCase kLookups[] = {
    {"Found",
     0,
     {"", "", ""},
     kKnownTaxNo,
     {kKnownTaxNo, "京华商贸", "张三", DateText(0), "0", "李四"},
     kKnownTaxNo},
    {"FoundWithAnEmptyNameKeepsTheTyped",
     0,
     {"旧名", "旧法人", "旧管理"},
     kNameless,
     {kNameless, "旧名", "旧法人", DateText(0), "0", "旧管理"},
     kNameless},
    {"FoundInAnotherLetterCaseShowsTheStoredOne",
     1,
     {"", "", ""},
     "91110000abc",
     {kKnownTaxNo, "京华商贸", "张三", DateText(0), "0", "李四"},
     kKnownTaxNo},
    {"NotFoundTakesTheOfficerOfTheCurrentRow",
     0,
     {"新企业", "", "王五"},
     "NEW-1",
     {"NEW-1", "新企业", "", DateText(0), "0", "李四"},
     kKnownTaxNo},
    {"NotFoundOnARowWithoutOfficerKeepsTheTyped",
     1,
     {"", "", "王五"},
     "NEW-1",
     {"NEW-1", "", "", DateText(0), "0", "王五"},
     kNameless},
    // A prefix of a stored number is not that number.
    {"PrefixIsNotFound", 1, {"", "", ""}, "91110000", {"91110000", "", "", DateText(0), "0", ""}, kNameless},
};

class Lookup : public EntryRowTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, FillsTheEntryRowAsTheRegisterSays) {
    const LookupCase &c = GetParam();
    Start(Register());
    ClickCell(0, c.currentRow);
    Fill(form->Edit2, c.before[0]);
    Fill(form->Edit3, c.before[1]);
    Fill(form->Edit6, c.before[2]);
    Fill(form->Edit1, c.typed);

    Enter();

    EXPECT_EQ(EntryTexts(), c.after);
    EXPECT_EQ(Current(QStringLiteral("qysh")), c.currentTaxNo);
    EXPECT_EQ(Focused(), form->Edit2);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(Stored(), Register()) << "a lookup writes nothing";
}

INSTANTIATE_TEST_SUITE_P(EntryRow, Lookup, ::testing::ValuesIn(kLookups),
                         [](const auto &info) { return std::string(info.param.name); });

// An input method's full-width mode types the same enterprise: the edit keeps the usual form
// as it is typed, so a whole credit code fits the column, and the lookup finds the stored one.
TEST_F(EntryRowTest, AFullWidthTaxNumberIsTypedInItsUsualFormAndFound) {
    Start(Register());
    ClickCell(0, 1);
    Click(form->Edit1);
    Type(QStringLiteral("９１３７０１００ＭＡ３Ｃ６００００Ｗ"));
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral("91370100MA3C60000W")) << "the 18 characters fit";
    Press(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("\u3000９１１１００００ａｂｃ"));
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral(" 91110000abc"));

    Enter();

    EXPECT_EQ(EntryTexts(), (QStringList{kKnownTaxNo, "京华商贸", "张三", DateText(0), "0", "李四"}));
    EXPECT_EQ(Current(QStringLiteral("qysh")), kKnownTaxNo);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

TEST_F(EntryRowTest, LeavingAnEmptyTaxNumberChangesNothing) {
    Start(Register());
    ClickCell(0, 1);
    Fill(form->Edit4, QStringLiteral("2020/1/1"));
    Fill(form->Edit5, QStringLiteral("7"));
    Fill(form->Edit6, QStringLiteral("王五"));
    Fill(form->Edit1, QString());
    const QStringList before = EntryTexts();

    Enter();

    EXPECT_EQ(EntryTexts(), before);
    EXPECT_EQ(Current(QStringLiteral("qysh")), kNameless);
    EXPECT_EQ(Focused(), form->Edit2);
}

TEST_F(EntryRowTest, LookupInAnEmptyRegisterFillsTheDateAndKeepsTheRest) {
    Start({});
    Fill(form->Edit6, QStringLiteral("王五"));
    Fill(form->Edit1, QStringLiteral("NEW-1"));

    Enter();

    EXPECT_EQ(EntryTexts(), (QStringList{"NEW-1", "", "", DateText(0), "0", "王五"}));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

struct DayCountCase {
    const char *name;
    QString date;     // typed into Edit4
    QString dayCount; // Edit5 afterwards; it held "7" before
};

const DayCountCase kDayCounts[] = {
    {"Today", DateText(0), "0"},
    {"TenDaysAgo", DateText(-10), "10"},
    {"FutureDateIsNegative", DateText(3), "-3"},
    {"TwoDigitFieldsAndYear", QDate::currentDate().addDays(-400).toString("yy/MM/dd"), "400"},
    {"NotADateLeavesTheCount", "abc", "7"},
    {"EmptyLeavesTheCount", "", "7"},
    {"OtherSeparatorIsNotADate", QDate::currentDate().toString("yyyy-MM-dd"), "7"},
};

class DayCount : public EntryRowTest, public ::testing::WithParamInterface<DayCountCase> {};

// Leaving the date by Enter, by Tab or by a click: each is a move of the focus.
TEST_P(DayCount, LeavingTheDateRecountsTheDaysSilently) {
    Start(Register());
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_unknown}) {
        SCOPED_TRACE(leave == Qt::Key_Return ? "Enter" : leave == Qt::Key_Tab ? "Tab" : "click");
        Fill(form->Edit5, QStringLiteral("7"));
        Fill(form->Edit4, GetParam().date);

        if (leave == Qt::Key_unknown)
            Click(form->Edit2);
        else
            Press(leave);

        EXPECT_NE(Focused(), form->Edit4);
        EXPECT_EQ(form->Edit5->Text(), GetParam().dayCount);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EntryRow, DayCount, ::testing::ValuesIn(kDayCounts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
