// A text pasted into a grid cell that its register column cannot hold is refused with a
// message naming the column and its width; the register keeps what it had.
#include "program_grid.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

struct LongTextCase {
    const char *name;
    int column;
    QString pasted;
    const char *title;
    int width;
};

const LongTextCase kLongTexts[] = {
    {"TaxNumber", 0, QStringLiteral("123456789012345678901"), "企业税号", 20},
    {"Name", 1, QString(41, QChar(u'名')), "企业名称", 80},
    {"Representative", 2, QStringLiteral("张三ABCDEFGHIJKLMNOPQ"), "法人姓名", 20},
    {"Officer", 5, QString(11, QChar(u'李')), "管理人员", 20},
};

class LongGridText : public ProgramGridTest, public ::testing::WithParamInterface<LongTextCase> {};

TEST_P(LongGridText, IsRefusedWithTheColumnAndItsWidth) {
    const LongTextCase &c = GetParam();
    CreateRegister();
    AddRow(QStringLiteral("A"), 10);
    Start();
    const std::vector<StoredRow> before = StoredRows();

    ClickCell(0, 0);
    Key(Qt::Key_Escape); // the click opened the current cell's editor
    for (int i = 0; i < c.column; ++i)
        Key(Qt::Key_Right);
    Key(Qt::Key_F2);
    QGuiApplication::clipboard()->setText(c.pasted);
    Key(Qt::Key_V, Qt::ControlModifier);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString message = boxes.boxes[0].Text;
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.title))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::number(c.width))) << message.toStdString();
    Key(Qt::Key_Down);
    EXPECT_EQ(StoredRows(), before);
}

INSTANTIATE_TEST_SUITE_P(Columns, LongGridText, ::testing::ValuesIn(kLongTexts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
