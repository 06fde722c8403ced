/*
 * Tests the form controls under Qt: TEdit's key and exit handlers, TBitBtn and TSpeedButton clicks
 * and drawing, TImage's mouse events and sizing, the icon handle's choice of image, and TLabel's
 * size. EntryRow builds a shown, active window with two edits and a button and puts the focus on
 * the first edit, which the key and focus tests start from. Exceptions from handlers are captured
 * by MessageBoxRecorder. Drawing is checked by grabbing widgets and sampling pixels.
 */
#include "forms/controls.h"
#include "forms/dialogs.h"
#include "forms/icon.h"
#include "support/message_box_recorder.h"
#include "sysutils/exceptions.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window with two edits and a submit button, as the entry row has them.
class EntryRow : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(300, 60);
        edit.setGeometry(0, 0, 100, 20);
        other.setGeometry(100, 0, 100, 20);
        button.setGeometry(200, 0, 60, 20);
        window.show();
        window.activateWindow();
        // The focus tests need the window active before setFocus, or the focus would not be set.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit.setFocus();
    }

    QWidget window;
    TEdit edit{&window};
    TEdit other{&window};
    TBitBtn button{&window};
};

TEST_F(EntryRow, EveryTypedCharacterPassesOnKeyPressEnterAs13) {
    std::u16string seen;
    // Each key's character reaches the handler by reference as a TChar; seen keeps them in order.
    edit.OnKeyPress = [&](TObject *sender, TChar &key) {
        EXPECT_EQ(sender, &edit);
        seen += key;
    };
    QTest::keyClicks(&edit, "a1");
    // A key with no Qt key code but with text, as when a character comes from an input method.
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("张"), {});
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Return arrives as 13 and Backspace as 8: control keys reach the handler as character codes
    // too.
    EXPECT_EQ(seen, (std::u16string{u'a', u'1', u'张', 13, 8}));
    EXPECT_EQ(edit.Text(), QStringLiteral("a1")); // Enter typed nothing, Backspace took the 张
}

TEST_F(EntryRow, AHandlerSwallowsAKeyWithZeroOrReplacesIt) {
    edit.OnKeyPress = [](TObject *, TChar &key) {
        // Setting key to 0 swallows the character; a changed key is typed in place of the
        // original, so "axc" gives "bc".
        if (key == u'x') key = 0;
        if (key == u'a') key = u'b';
    };
    QTest::keyClicks(&edit, "axc");
    EXPECT_EQ(edit.Text(), QStringLiteral("bc"));
}

TEST_F(EntryRow, AFailingKeyHandlerIsShownAndItsCharacterDropped) {
    MessageBoxRecorder boxes;
    edit.OnKeyPress = [](TObject *, TChar &key) {
        // The control catches the throw and shows it with a full stop added, and '!' never reaches
        // the text.
        if (key == u'!') throw EConvertError(QStringLiteral("Bad key"));
    };
    QTest::keyClicks(&edit, "a!b");
    EXPECT_EQ(edit.Text(), QStringLiteral("ab"));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Bad key.")});
}

TEST_F(EntryRow, OnExitFiresWhenTheFocusMovesToAnotherControlNotWhenTheWindowIsLeft) {
    int exits = 0;
    edit.OnExit = [&](TObject *) { ++exits; };

    // Focus-out events because the window lost activation or a popup opened do not count as
    // leaving the control.
    QFocusEvent windowLeft(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&edit, &windowLeft);
    QFocusEvent menuOpened(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&edit, &menuOpened);
    EXPECT_EQ(exits, 0);

    // Moving the focus to another control in the same window runs OnExit.
    other.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 1);

    // Hiding the control that holds the focus takes the focus away first.
    edit.setFocus();
    edit.hide();
    EXPECT_EQ(exits, 2);
}

// A row hidden control by control while one of them holds the focus: the form takes the
// focus, only that control's exit runs, and a key the window gets reaches no hidden control.
struct HideCase {
    const char *name;
    int focused; // 0: edit, 1: other, 2: button
    bool windowActive;
};

// The inactive cases activate another window first, so the row is hidden while its window is not
// active.
const HideCase kHides[] = {
    {"FirstEdit", 0, true},          {"SecondEdit", 1, true},      {"Button", 2, true},
    {"FirstEditInactive", 0, false}, {"ButtonInactive", 2, false},
};

class HidingTheRow : public EntryRow, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HidingTheRow, GivesTheFocusToTheFormAndRunsOnlyTheFocusedControlsExit) {
    const HideCase &c = GetParam();
    QWidget *const row[] = {&edit, &other, &button};
    row[c.focused]->setFocus();
    ASSERT_TRUE(row[c.focused]->hasFocus());
    int exits[2] = {};
    edit.OnExit = [&](TObject *) { ++exits[0]; };
    other.OnExit = [&](TObject *) { ++exits[1]; };
    int clicks = 0;
    button.OnClick = [&](TObject *) { ++clicks; };
    QWidget elsewhere;
    if (!c.windowActive) {
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        ASSERT_EQ(exits[0] + exits[1], 0) << "leaving the window is not leaving the control";
    }

    // Every control is hidden in row order, including the one with the focus.
    for (QWidget *control : row)
        control->hide();

    // Only the control that held the focus runs its exit, and only once; the button has no exit
    // handler, so both counts stay 0 when it held the focus.
    EXPECT_EQ(exits[0], c.focused == 0 ? 1 : 0);
    EXPECT_EQ(exits[1], c.focused == 1 ? 1 : 0);
    // The focus ends on the window itself, not on a hidden control.
    EXPECT_EQ(window.focusWidget(), &window);
    if (!c.windowActive) {
        elsewhere.hide();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Return, Space and Tab would press the button or run an exit if a hidden control still took
    // keys.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Tab})
        QTest::keyClick(window.windowHandle(), key);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(exits[0] + exits[1], c.focused < 2 ? 1 : 0) << "the keys ran no exit";
    for (QWidget *control : row)
        EXPECT_FALSE(control->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Controls, HidingTheRow, ::testing::ValuesIn(kHides),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EntryRow, AClickTakesTheFocusSoTheEditsExitHandlerRunsFirst) {
    std::vector<std::string> order;
    edit.OnExit = [&](TObject *) {
        order.push_back("exit");
        EXPECT_EQ(QApplication::focusWidget(), &button); // the focus already moved
    };
    button.OnClick = [&](TObject *) { order.push_back("click"); };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"exit", "click"}));
}

TEST_F(EntryRow, AClickIsDroppedWhenTheExitHandlerTakesTheFocusOrRaisesABox) {
    MessageBoxRecorder boxes;
    int clicks = 0;
    button.OnClick = [&](TObject *) { ++clicks; };

    // Taking the focus back in OnExit keeps it from the button, and the click is dropped.
    edit.OnExit = [&](TObject *) { edit.SetFocus(); };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(edit.hasFocus());

    // An exit handler that throws is shown in a box, and this click is dropped as well.
    edit.OnExit = [](TObject *) { throw EConvertError(QStringLiteral("'31/2' is not a valid date")); };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // Once the button holds the focus, clicks go through.
    QTest::mouseClick(&button, Qt::LeftButton);
    // The throwing OnExit is still set, but the focus already left the edit during the previous
    // click, so no exit runs and the click goes through.
    EXPECT_EQ(clicks, 1);
}

TEST_F(EntryRow, EnterOnTheFocusedButtonPressesItAndTabMovesToIt) {
    int clicks = 0;
    button.OnClick = [&](TObject *) { ++clicks; };
    // The tab order makes Tab from edit go to the button rather than to other.
    QWidget::setTabOrder(&edit, &button);
    QTest::keyClick(&edit, Qt::Key_Tab);
    ASSERT_TRUE(button.hasFocus());
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EntryRow, TheGlyphsBottomLeftColourIsTransparent) {
    QImage glyph(64, 22, QImage::Format_RGB32);
    // The bottom-left pixel sets the glyph's transparent colour, so its whole magenta fill is left
    // undrawn.
    glyph.fill(Qt::magenta); // the bottom-left colour
    QPainter(&glyph).fillRect(20, 5, 20, 10, Qt::darkGray);
    window.setStyleSheet(QStringLiteral("background: green"));
    window.setAutoFillBackground(true);
    button.SetGlyph(QPixmap::fromImage(glyph));
    const QImage drawn = button.grab().toImage();
    // Glyph centred on the 60 × 20 button: its (20, 5) lands at (18, 4).
    EXPECT_EQ(drawn.pixelColor(19, 6), QColor(Qt::darkGray));
    // (5, 10) falls in the glyph's magenta area, which must not be drawn.
    EXPECT_NE(drawn.pixelColor(5, 10), QColor(Qt::magenta));
}

TEST(SpeedButton, ClickFiresOnClickAndTakesNoFocus) {
    QWidget window;
    TEdit edit(&window);
    TSpeedButton button(&window);
    button.setGeometry(50, 0, 52, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit.setFocus();
    int clicks = 0;
    button.OnClick = [&](TObject *sender) {
        EXPECT_EQ(sender, &button);
        ++clicks;
    };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The speed button takes no focus, so the edit still has it after the click.
    EXPECT_EQ(QApplication::focusWidget(), &edit);
}

TEST(SpeedButton, DrawsNothingOfItsOwnUntilPressedThenASunkenFrame) {
    QWidget window;
    window.resize(120, 60);
    window.setStyleSheet(QStringLiteral("background: green"));
    window.setAutoFillBackground(true);
    TSpeedButton button(&window);
    button.setGeometry(20, 10, 52, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QImage idle = window.grab().toImage();
    // (20, 10) is the button's top-left corner in window coordinates and (40, 20) is inside it;
    // both match the background at (5, 5).
    EXPECT_EQ(idle.pixelColor(20, 10), idle.pixelColor(5, 5)); // the picture shows through
    EXPECT_EQ(idle.pixelColor(40, 20), idle.pixelColor(5, 5));

    QTest::mousePress(&button, Qt::LeftButton);
    const QImage pressed = window.grab().toImage();
    // When pressed, the corner pixel shows the sunken frame while the inside still shows the
    // background.
    EXPECT_NE(pressed.pixelColor(20, 10), pressed.pixelColor(5, 5)); // the frame's edge
    EXPECT_EQ(pressed.pixelColor(40, 20), pressed.pixelColor(5, 5)); // the face stays the picture's
    QTest::mouseRelease(&button, Qt::LeftButton);
}

// The mouse as the background's drag sees it.
class ImageMouse : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(200, 200);
        image.setGeometry(0, 0, 100, 100);
        image.OnMouseDown = [&](TObject *, TMouseButton b, TShiftState, int x, int y) {
            log.push_back({'D', b, x, y});
        };
        // OnMouseMove has no button argument, so its entries record mbLeft whatever is held.
        image.OnMouseMove = [&](TObject *, TShiftState, int x, int y) { log.push_back({'M', mbLeft, x, y}); };
        image.OnMouseUp = [&](TObject *, TMouseButton b, TShiftState, int x, int y) {
            log.push_back({'U', b, x, y});
        };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    struct Event {
        char kind;
        TMouseButton button;
        int x, y;
        bool operator==(const Event &) const = default;
    };

    QWidget window;
    TImage image{&window};
    std::vector<Event> log;
};

TEST_F(ImageMouse, ALeftPressCapturesMovesAndTheReleaseOutsideTheImage) {
    // A left press captures the mouse, so the move and release at x 150, outside the 100-pixel
    // image, still reach it.
    QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(&image, QPoint(150, 30));
    QTest::mouseRelease(&image, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(log,
              (std::vector<Event>{{'D', mbLeft, 10, 20}, {'M', mbLeft, 150, 30}, {'U', mbLeft, 150, 30}}));
}

TEST_F(ImageMouse, ARightPressDoesNotCaptureOutsideTheImageNothingArrives) {
    QTest::mousePress(&image, Qt::RightButton, {}, QPoint(10, 20));
    QTest::mouseMove(&image, QPoint(150, 30));
    QTest::mouseRelease(&image, Qt::RightButton, {}, QPoint(150, 30));
    QTest::mouseMove(&image, QPoint(40, 50)); // moves over the image arrive without a button
    // Without capture, the move and release outside are lost; only the press and the later move
    // over the image are logged.
    EXPECT_EQ(log, (std::vector<Event>{{'D', mbRight, 10, 20}, {'M', mbLeft, 40, 50}}));
}

TEST(Image, DrawsItsPictureAtItsOwnSizeAndFollowsItsParentWhenClientAligned) {
    QWidget window;
    window.resize(120, 80);
    TImage image(&window);
    // When client-aligned, the image takes the window's size, even down to zero width.
    image.SetClientAligned(true);
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::red);
    image.Picture()->SetGraphic(picture);
    image.PictureChanged();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.resize(0, 80);
    EXPECT_EQ(image.size(), QSize(0, 80));
    window.resize(130, 80);
    EXPECT_EQ(image.size(), QSize(130, 80));

    const QImage drawn = image.grab().toImage();
    // The 100 × 50 picture is drawn at its own size from the top-left: (99, 49) is its last pixel,
    // and nothing beyond it is red.
    EXPECT_EQ(drawn.pixelColor(99, 49), QColor(Qt::red));
    EXPECT_NE(drawn.pixelColor(110, 49), QColor(Qt::red)); // never stretched
    EXPECT_NE(drawn.pixelColor(50, 60), QColor(Qt::red));
}

// A square of one colour, so any pixel shows which image was drawn.
QPixmap Solid(int size, Qt::GlobalColor colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return pixmap;
}

struct NearestCase {
    std::vector<int> sizes;
    int chosen;
};

class IconNearestTest : public ::testing::TestWithParam<NearestCase> {};

// The handle carries only the image nearest 32 × 32, so a tray asking for 16 or 22 pixels
// still shows that image's colour.
TEST_P(IconNearestTest, HandleIsBuiltFromTheImageNearestTheStandardSize) {
    QIcon icon;
    for (int size : GetParam().sizes)
        icon.addPixmap(Solid(size, size == GetParam().chosen ? Qt::blue : Qt::gray));
    TPicture picture;
    picture.SetIcon(icon);
    TIcon trayIcon;
    trayIcon.Assign(&picture);
    for (int asked : {16, 22, 32}) {
        const QImage shown = trayIcon.Handle().pixmap(asked).toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue)) << asked;
    }
}

// {16, 48} is a tie, both 16 pixels from 32, and the larger is expected; {64, 16} picks 16, which
// is 16 pixels off against 32 for 64.
INSTANTIATE_TEST_SUITE_P(Sizes, IconNearestTest,
                         ::testing::Values(NearestCase{{16, 32}, 32}, NearestCase{{32, 16}, 32},
                                           NearestCase{{16, 48}, 48}, NearestCase{{16, 24}, 24},
                                           NearestCase{{64, 16}, 16}));

TEST(Image, AutoSizeTakesTheIconsSizeAndHiddenImagesAreNeverDrawn) {
    QWidget window;
    TImage image(&window);
    image.setGeometry(621, 36, 10, 10);
    // AutoSize replaces the 10 × 10 geometry with 32 × 32 from an icon that holds 16 and 32 pixel
    // images.
    image.SetAutoSize(true);
    QIcon icon;
    icon.addPixmap(Solid(16, Qt::gray));
    icon.addPixmap(Solid(32, Qt::red));
    image.Picture()->SetIcon(icon);
    image.PictureChanged();
    EXPECT_EQ(image.size(), QSize(32, 32));
    // An icon is held, not drawn.
    EXPECT_NE(image.grab().toImage().pixelColor(16, 16), QColor(Qt::red));
}

TEST(Label, SizedToItsText) {
    TLabel label;
    label.SetCaption(QStringLiteral("技术支持"));
    const QSize shortSize = label.size();
    // A longer caption widens the label, and its size equals sizeHint after the change.
    label.SetCaption(QStringLiteral("技术支持：本地税务所信息中心"));
    EXPECT_GT(label.width(), shortSize.width());
    EXPECT_EQ(label.size(), label.sizeHint());
}

} // namespace
