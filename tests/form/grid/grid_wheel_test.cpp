// The wheel scrolls the view and leaves an edit where it is; the first key brings the
// edited cell back into view, so the officer types into the row the officer sees.
#include "grid_fixture.h"

#include <QApplication>
#include <QWheelEvent>

namespace {

class WheelTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        std::vector<RegisterRow> rows;
        for (int i = 1; i <= 80; ++i)
            rows.push_back({QStringLiteral("T%1").arg(i), QStringLiteral("企业%1").arg(i)});
        CreateRegister(rows);
        OpenListing();
    }
    // One notch of the wheel per call, turned towards the user (down the listing).
    void WheelDown(int notches) {
        QWidget *viewport = grid->viewport();
        const QPoint at = viewport->rect().center();
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
    }
    bool OnScreen(int column, int row) const {
        const TRect cell = grid->CellRect(column, row);
        return cell.Left < cell.Right;
    }
    // The focused editor lies inside the grid's viewport.
    bool EditorShown() const {
        QWidget *editor = QApplication::focusWidget();
        return editor && grid->viewport()->isAncestorOf(editor) &&
               grid->viewport()->rect().contains(editor->geometry());
    }
};

TEST_F(WheelTest, AfterTheWheelTookTheEditAwayTheFirstKeyBringsItBack) {
    ClickCell(kColQysh, 0);
    Key(Qt::Key_F2);
    ASSERT_TRUE(EditorShown());
    WheelDown(10);
    const int top = grid->TopRow();
    ASSERT_GE(top, grid->VisibleRowCount()) << "the wheel scrolls the edited row out of view";
    EXPECT_FALSE(OnScreen(kColQysh, 0));
    EXPECT_EQ(query->RecNo(), 1) << "the wheel moves the view, not the current row";

    Type(QStringLiteral("X"));
    EXPECT_TRUE(OnScreen(kColQysh, 0));
    EXPECT_TRUE(EditorShown());
    Type(QStringLiteral("YZ"));
    Key(Qt::Key_Down);

    EXPECT_EQ(Stored("qysh", 1), QStringLiteral("T1XYZ"));
    EXPECT_EQ(Stored("qysh", top + 1), QStringLiteral("T%1").arg(top + 1)) << "the row that was on screen";
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_TRUE(OnScreen(kColQysh, 1));
}

TEST_F(WheelTest, TypingIntoACellScrolledAwayOpensItsEditorInView) {
    ClickCell(kColQymc, 3);
    WheelDown(10);
    ASSERT_FALSE(OnScreen(kColQymc, 3));

    Type(QStringLiteral("新"));
    EXPECT_TRUE(OnScreen(kColQymc, 3));
    EXPECT_TRUE(EditorShown());
    Key(Qt::Key_Down);
    EXPECT_EQ(Stored("qymc", 4), QStringLiteral("新"));
}

} // namespace
