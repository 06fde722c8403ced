// The entry row holds no more than the register's columns: typing stops at a column's
// width, a pasted text too long is refused with a message naming the field and its width,
// and what is saved is exactly what the officer saw.
#include "entry_row_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const QString kForty =
    QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");

class LongTextTest : public EntryRowTest {
  protected:
    TEdit *EditNo(int n) const {
        return std::vector<TEdit *>{form->Edit1, form->Edit2, form->Edit3,
                                    form->Edit4, form->Edit5, form->Edit6}[size_t(n - 1)];
    }
    void Paste(const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        Press(Qt::Key_V, Qt::ControlModifier);
    }
};

struct PasteCase {
    const char *name;
    int edit;          // Edit1 … Edit6
    const char *typed; // before the paste
    QString pasted;
    const char *title; // the field the message names; none when the paste fits
    int width;
    QString shown; // the edit's text afterwards
};

const PasteCase kPastes[] = {
    {"TaxNumberOfTwentyOneBytes", 1, "", QStringLiteral("123456789012345678901"), "企业税号", 20, QString()},
    {"NameOfFortyOneChineseCharacters", 2, "", kForty + QStringLiteral("多"), "企业名称", 80, QString()},
    {"OfficerPastedBesideAChineseCharacter", 6, "李", QString(19, QChar(u'A')), "管理人员", 20,
     QStringLiteral("李")},
    {"RepresentativeOfTenChineseCharactersFits", 3, "", QString(10, QChar(u'张')), nullptr, 20,
     QString(10, QChar(u'张'))},
};

class PastingIntoTheEntryRow : public LongTextTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PastingIntoTheEntryRow, ATextLongerThanItsColumnIsRefusedWithTheFieldAndItsWidth) {
    const PasteCase &c = GetParam();
    Start({KnownEnterprise()});
    TEdit *edit = EditNo(c.edit);
    Fill(edit, QString::fromUtf8(c.typed));
    Paste(c.pasted);

    EXPECT_EQ(edit->Text(), c.shown);
    if (c.title) {
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].Text.contains(QString::fromUtf8(c.title)))
            << boxes.boxes[0].Text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].Text.contains(QString::number(c.width)))
            << boxes.boxes[0].Text.toStdString();
    } else {
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
    }
    EXPECT_EQ(Stored(), std::vector<RegisterRow>{KnownEnterprise()});
}

INSTANTIATE_TEST_SUITE_P(EntryRow, PastingIntoTheEntryRow, ::testing::ValuesIn(kPastes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LongTextTest, TypingStopsAtTheColumnsWidthWithoutAWord) {
    Start({KnownEnterprise()});
    Type(QStringLiteral("1234567890123456789张A-overflow"));
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral("1234567890123456789A"));
    Click(form->Edit3);
    Type(QString(11, QChar(u'王')));
    EXPECT_EQ(form->Edit3->Text(), QString(10, QChar(u'王')));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
}

// In a register without a unique index, a tax number typed too long used to be saved cut:
// the saved row was not drawn lime, and the same number typed again made a second row.
TEST_F(LongTextTest, ATaxNumberTypedTooLongIsSavedAsShownAndFoundAgain) {
    Start({KnownEnterprise()}, /*uniqueTaxNo=*/false);
    for (int i = 0; i < 2; ++i) {
        Type(QStringLiteral("110101199001011234567"));
        Enter(7);
    }
    const std::vector<RegisterRow> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].qysh, QStringLiteral("11010119900101123456"));
    EXPECT_EQ(LastSavedTaxNo, QStringLiteral("11010119900101123456"));
    EXPECT_EQ(CellBackground(0, 1), QColor(0, 255, 0)) << "the saved row is drawn lime";
}

TEST_F(LongTextTest, ANameAtTheColumnsWidthIsSavedWhole) {
    Start({KnownEnterprise()});
    Fill(form->Edit1, QStringLiteral("NEW-1"));
    Enter();
    Type(kForty + QStringLiteral("多"));
    EXPECT_EQ(form->Edit2->Text(), kForty);
    Click(form->BitBtn1);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(Stored().back().qymc, kForty);
}

} // namespace
