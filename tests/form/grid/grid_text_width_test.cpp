// The in-place editor holds no more than its column: typing stops at the width, a text
// pasted too long is refused whole with the grid's event, and nothing is cut on writing.
#include "grid_fixture.h"

#include <QApplication>
#include <QClipboard>

namespace {

class TextWidthTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        CreateRegister({{"T1", "甲", 45000, 10}, {"T2", "乙", 45000, 10}});
        OpenListing();
        grid->OnEditTextTooLong = [this](TObject *sender) {
            EXPECT_EQ(sender, grid);
            refusals << grid->SelectedColumn()->Title->Caption;
        };
    }
    QString EditorText() const {
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && grid->isAncestorOf(editor) ? editor->text() : QStringLiteral("<no editor>");
    }
    void Paste(const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        Key(Qt::Key_V, Qt::ControlModifier);
    }

    QStringList refusals; // the titles of the columns whose editor refused a paste
};

struct TypingCase {
    const char *name;
    int column;
    const char *typed;
    const char *stored;
};

const TypingCase kTyping[] = {
    {"TaxNumberStopsAtTwentyBytes", kColQysh, "1234567890123456789012345", "12345678901234567890"},
    {"AChineseCharacterThatWouldCrossTheWidthIsBlocked", kColQysh, "1234567890123456789张A",
     "1234567890123456789A"},
    {"ANameOfFortyChineseCharactersFitsExactly", kColQymc,
     "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
     "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
    {"TheFortyFirstChineseCharacterIsBlocked", kColQymc,
     "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十多",
     "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
};

class TypingIntoTheEditor : public TextWidthTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingIntoTheEditor, StopsAtTheColumnsWidthWithoutAWord) {
    const TypingCase &c = GetParam();
    ClickCell(c.column, 1); // a cell that is not current: typing replaces its text
    Type(QString::fromUtf8(c.typed));
    EXPECT_EQ(EditorText(), QString::fromUtf8(c.stored));
    Key(Qt::Key_Up);
    EXPECT_EQ(Stored(c.column == kColQysh ? "qysh" : "qymc", 2), QString::fromUtf8(c.stored));
    EXPECT_TRUE(refusals.isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingIntoTheEditor, ::testing::ValuesIn(kTyping),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextWidthTest, APasteLongerThanTheColumnIsRefusedWholeAndReported) {
    ClickCell(kColQysh, 0);
    Key(Qt::Key_F2);
    Paste(QStringLiteral("123456789012345678901")); // 21 bytes
    EXPECT_EQ(refusals, QStringList{"企业税号"});
    EXPECT_EQ(EditorText(), QStringLiteral("T1"));
    Key(Qt::Key_Down);
    EXPECT_EQ(Stored("qysh", 1), QStringLiteral("T1"));

    // Twenty bytes of it fit beside what is there: taken as they are.
    ClickCell(kColQymc, 0);
    Key(Qt::Key_F2);
    Paste(QString(39, QChar(u'名')));
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_EQ(EditorText(), QStringLiteral("甲") + QString(39, QChar(u'名')));
    Paste(QStringLiteral("A"));
    EXPECT_EQ(refusals, (QStringList{"企业税号", "企业名称"}));
}

TEST_F(TextWidthTest, AStoredTextAlreadyTooLongCanBeShortenedButNotLengthened) {
    // Another program wrote more than the column holds.
    database->ExecDirect(QStringLiteral("update dat set qysh='1234567890123456789012345' where rowid=1"));
    query->Close();
    query->Open();
    ClickCell(kColQysh, 0);
    Key(Qt::Key_F2);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(EditorText(), QStringLiteral("123456789012345678901234"));
    Type(QStringLiteral("X"));
    EXPECT_EQ(EditorText(), QStringLiteral("123456789012345678901234"));
}

} // namespace
