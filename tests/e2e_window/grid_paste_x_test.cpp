// The grid's in-place editor on a real X server, where the middle button pastes the
// primary selection: the paste starts the row's edit as a typed key does, so the text is
// written when the cell is left, not dropped or refused with an error.
#include "../form/grid/grid_fixture.h"
#include "forms/application.h"
#include "support/test_application.h"
#include "x_session.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

bool onX = false;

class GridPasteOnX : public GridTest {
  protected:
    void SetUp() override {
        if (EndToEndSkippedOnRequest()) GTEST_SKIP() << kEndToEndSkipped;
        ASSERT_TRUE(onX) << kNoXvfb; // the primary selection needs a real X server
        GridTest::SetUp();
        CreateRegister({{"T1", "甲", 45000, 10}, {"T2", "乙", 45000, 10}});
        OpenListing();
    }

    QLineEdit *Editor() const {
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && grid->isAncestorOf(editor) ? editor : nullptr;
    }

    // What a user does: select text somewhere, press the middle button over the cell's editor.
    void MiddleButtonPaste(const QString &text) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == text; }, 10000));
        QLineEdit *editor = Editor();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor, Qt::MiddleButton, {}, QPoint(editor->width() - 4, editor->height() / 2));
    }
};

TEST_F(GridPasteOnX, AMiddleButtonPasteIsWrittenWhenTheCellIsLeft) {
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    ClickCell(kColQymc, 0);
    Key(Qt::Key_F2);
    MiddleButtonPaste(QStringLiteral("公司"));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), QStringLiteral("甲公司"));
    EXPECT_EQ(query->State(), TDataSetState::dsEdit) << "the paste did not start the row's edit";

    Key(Qt::Key_Down);
    EXPECT_EQ(Stored("qymc", 1), QStringLiteral("甲公司"));
    EXPECT_EQ(boxes.Texts(), QStringList());
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<XSession> session;
    if (!testing::GTEST_FLAG(list_tests) && XSession::Available()) {
        session = std::make_unique<XSession>();
        if (!session->StartWindowManager()) {
            std::fprintf(stderr, "desktop did not come up: %s\n", qPrintable(session->Error()));
            return 1;
        }
        const QProcessEnvironment environment = session->Environment();
        for (const QString &name : environment.keys())
            qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        onX = true;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argc, argv);
    PrepareTestApplication();
    return RUN_ALL_TESTS();
}
