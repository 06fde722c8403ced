/*
 * Tests how the application shows failures and messages. RunGuarded runs a handler, returns false
 * when it threw, and shows what was thrown in a box that MessageBoxRecorder captures instead of
 * displaying. The parameterised cases pin the full-stop rule for the shown text. The other tests
 * cover EAbort, thrown values that are not exceptions, events that throw inside the Qt event loop,
 * and the plain box from ShowMessage.
 */
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/events.h"
#include "support/message_box_recorder.h"
#include "sysutils/exceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct FullStopCase {
    const char *message;
    const char *shown;
};

// The full stop is added when the last character sorts after "." by character code.
const FullStopCase fullStopCases[] = {
    {"Table is locked", "Table is locked."},
    {"Done.", "Done."},
    {"Value (x)", "Value (x)"}, // ')' sorts before '.'
    {"trailing blank ", "trailing blank "},
    {"a-", "a-"},  // '-' sorts before '.'
    {"a/", "a/."}, // '/' sorts after '.'
    {"Error 42", "Error 42."},
    {"税号重复！", "税号重复！."},
    {"", ""},
};

class FullStopTest : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FullStopTest, HandlerExceptionIsShownWithTitleErrorIconAndFullStopRule) {
    MessageBoxRecorder boxes;
    const QString message = QString::fromUtf8(GetParam().message);
    // The lambda always throws, so RunGuarded must return false and exactly one box must be
    // recorded.
    const bool completed = RunGuarded([&] { throw EDatabaseError(message); });

    EXPECT_FALSE(completed);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const TMessageBoxRequest &box = boxes.boxes.front();
    EXPECT_EQ(box.Caption, QStringLiteral("ruvo"));
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.Text, QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Messages, FullStopTest, ::testing::ValuesIn(fullStopCases));

TEST(ExceptionHandling, AbortShowsNothingAndOtherThrownThingsAreShown) {
    MessageBoxRecorder boxes;
    // EAbort still makes RunGuarded return false, but no box is recorded.
    EXPECT_FALSE(RunGuarded([] { throw EAbort(); }));
    EXPECT_TRUE(boxes.boxes.empty());

    RunGuarded([] { throw std::runtime_error("engine gone"); });
    // An int carries no message, so its box text is empty and, as the empty case above shows, gets
    // no full stop.
    RunGuarded([] { throw 42; }); // not an exception: shown with an empty message
    EXPECT_EQ(boxes.Texts(), QStringList({QStringLiteral("engine gone."), QString()}));
}

TEST(ExceptionHandling, NothingThrownByAWidgetReachesTheEventLoop) {
    struct Throwing : QObject {
        int handled = 0;
        // Only QEvent::User throws; every other event goes to QObject, so the object otherwise
        // behaves normally.
        bool event(QEvent *e) override {
            if (e->type() != QEvent::User) return QObject::event(e);
            ++handled;
            throw EDatabaseError(QStringLiteral("Record locked"));
        }
    } receiver;

    MessageBoxRecorder boxes;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    // Both posted events are delivered within this one processEvents call.
    QCoreApplication::processEvents();

    // Both events were delivered: the first failure did not end the loop's work.
    EXPECT_EQ(receiver.handled, 2);
    EXPECT_EQ(boxes.Texts(),
              QStringList({QStringLiteral("Record locked."), QStringLiteral("Record locked.")}));
}

TEST(ShowMessage, CaptionedWithTheTitleOneOkButtonNoIcon) {
    MessageBoxRecorder boxes;
    ShowMessage(QStringLiteral("税号重复！"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const TMessageBoxRequest &box = boxes.boxes.front();
    EXPECT_EQ(box.Caption, QStringLiteral("ruvo"));
    EXPECT_EQ(box.Text, QStringLiteral("税号重复！")); // the program's own text, no full stop
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

} // namespace
