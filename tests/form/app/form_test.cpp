/*
 * Tests how Application creates, shows, places and closes forms, using ProbeForm to record what it
 * saw inside OnCreate and OnShow. The fixture resets ProbeForm's static switches before each test.
 * After each test it destroys all forms and clears the instance reference, so every CreateForm
 * call makes a fresh main form. PlacementTest checks the desktop-centre arithmetic on its own,
 * without a window.
 */
#include "forms/application.h"
#include "forms/events.h"
#include "support/message_box_recorder.h"
#include "sysutils/exceptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A form that notes what it saw at each step of its creation and showing.
class ProbeForm : public TForm {
  public:
    // CreateForm fills this reference. OnCreate compares it with this to show it was set before
    // OnCreate ran.
    static inline ProbeForm *instance = nullptr;

    // constructed is set last, after the handlers are installed. So constructedBeforeCreate being
    // true proves OnCreate ran only after the whole constructor finished.
    explicit ProbeForm(TComponent *owner) : TForm(owner) {
        resize(678, 582);
        OnCreate = [this](TObject *) {
            constructedBeforeCreate = constructed;
            referenceSetAtCreate = instance == this;
            mainFormAtCreate = Application->MainForm();
            // The text has no full stop. The recorded box reads "Table dat is busy.", with one
            // added.
            if (failOnCreate) throw EDatabaseError(QStringLiteral("Table dat is busy"));
        };
        OnShow = [this](TObject *) {
            ++shows;
            positionAtShow = pos();
            if (narrowOnShow) SetWidth(0);
        };
        constructed = true;
    }

    static inline bool failOnCreate = false;
    static inline bool narrowOnShow = false;
    bool constructed = false;
    bool constructedBeforeCreate = false;
    bool referenceSetAtCreate = false;
    // This starts as a non-null value that is never dereferenced. If OnCreate never runs, the
    // test's expectation of nullptr fails instead of passing by default.
    TForm *mainFormAtCreate = reinterpret_cast<TForm *>(1);
    int shows = 0;
    QPoint positionAtShow;
};

class FormTest : public ::testing::Test {
  protected:
    // These switches are static, so they carry over between tests unless reset here.
    void SetUp() override {
        ProbeForm::failOnCreate = false;
        ProbeForm::narrowOnShow = false;
    }
    void TearDown() override {
        Application->DestroyForms();
        ProbeForm::instance = nullptr;
    }
    // Runs the loop until the form is closed from inside it.
    static void RunThenClose(ProbeForm *form) {
        // The timer fires once Run's loop is going. With the form as its context, the timer is
        // dropped if the form is destroyed first.
        QTimer::singleShot(0, form, [form] { form->Close(); });
        Application->Run();
    }
};

TEST_F(FormTest, CreateFormRunsTheWholeConstructorBeforeOnCreateThenMakesTheMainForm) {
    Application->CreateForm(ProbeForm::instance);
    ProbeForm *form = ProbeForm::instance;
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->constructedBeforeCreate);
    EXPECT_TRUE(form->referenceSetAtCreate);
    EXPECT_EQ(form->mainFormAtCreate, nullptr); // not yet the main form while OnCreate runs
    EXPECT_EQ(Application->MainForm(), form);
}

TEST_F(FormTest, AFailingOnCreateIsShownOnceAndTheFormStillBecomesMainAndShows) {
    ProbeForm::failOnCreate = true;
    MessageBoxRecorder boxes;
    Application->CreateForm(ProbeForm::instance);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Table dat is busy.")});
    EXPECT_EQ(Application->MainForm(), ProbeForm::instance);

    bool visibleInLoop = false;
    // This timer is queued before RunThenClose's, so it reads visibility while the loop runs and
    // before the close.
    QTimer::singleShot(0, [&] { visibleInLoop = ProbeForm::instance->isVisible(); });
    RunThenClose(ProbeForm::instance);
    EXPECT_TRUE(visibleInLoop);
}

TEST_F(FormTest, RunShowsTheMainFormOnceThenPlacesItCentredOnTheDesktop) {
    Application->CreateForm(ProbeForm::instance);
    ProbeForm *form = ProbeForm::instance;
    form->Position = poDesktopCenter;
    form->move(295, 109);
    RunThenClose(form);

    EXPECT_EQ(form->shows, 1);
    EXPECT_EQ(form->positionAtShow, QPoint(295, 109)); // OnShow comes before the placement
    // The offscreen desktop is 800 by 800; the 678 by 582 form goes to (122 / 2, 218 / 2).
    ASSERT_EQ(QGuiApplication::primaryScreen()->virtualSize(), QSize(800, 800));
    // (800 - 678) / 2 = 61 and (800 - 582) / 2 = 109.
    EXPECT_EQ(form->pos(), QPoint(61, 109));

    // Shown again, the form neither fires OnShow nor moves back to the centre.
    form->hide();
    form->move(10, 20);
    form->show();
    EXPECT_EQ(form->shows, 1);
    EXPECT_EQ(form->pos(), QPoint(10, 20));
}

TEST_F(FormTest, ANarrowingOnShowIsPlacedForItsNarrowWidth) {
    ProbeForm::narrowOnShow = true;
    Application->CreateForm(ProbeForm::instance);
    ProbeForm *form = ProbeForm::instance;
    form->Position = poDesktopCenter;
    RunThenClose(form);
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    // A form narrowed to width 0 centres at 800 / 2 = 400 on the offscreen desktop.
    EXPECT_EQ(form->Left(), desktop.width() / 2);
    EXPECT_EQ(form->Width(), 0);
}

struct PlacementCase {
    QSize desktop, window;
    QPoint placed;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The cases: (1024 - 678) / 2 = 173 and (768 - 582) / 2 = 93. Width 0 gives 512. An odd 345 / 2
// truncates to 172. A window wider than the desktop gives 0, not a negative position. A desktop
// 2048 wide gives 685.
TEST_P(PlacementTest, CentredTruncatedTowardZeroAndNeverNegative) {
    EXPECT_EQ(TForm::DesktopCenterPlacement(GetParam().desktop, GetParam().window), GetParam().placed);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlacementTest,
                         ::testing::Values(PlacementCase{{1024, 768}, {678, 582}, {173, 93}},
                                           PlacementCase{{1024, 768}, {0, 582}, {512, 93}},
                                           PlacementCase{{1023, 767}, {678, 582}, {172, 92}},
                                           PlacementCase{{640, 480}, {678, 582}, {0, 0}},
                                           PlacementCase{{2048, 768}, {678, 582}, {685, 93}}));

TEST_F(FormTest, ClosingTheMainFormEndsTheLoopAndAnyOtherFormOnlyHides) {
    Application->CreateForm(ProbeForm::instance);
    ProbeForm *main = ProbeForm::instance;
    ProbeForm *other = nullptr;
    Application->CreateForm(other);
    ASSERT_EQ(Application->MainForm(), main);

    bool otherHidden = false;
    QTimer::singleShot(0, [&] {
        other->show();
        other->Close();
        otherHidden = !other->isVisible();
        // A close request from the window system is a Close() too.
        main->close();
    });
    Application->Run(); // returns only because the main form was closed
    EXPECT_TRUE(otherHidden);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(main->isVisible()); // ending the loop is not hiding the form
}

TEST_F(FormTest, EndRequestSignalsCloseTheMainForm) {
    Application->Initialize();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Each signal gets a fresh main form, because the previous round's loop ended on its own.
        Application->DestroyForms();
        Application->CreateForm(ProbeForm::instance);
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // Only keeps a broken signal path from hanging the run.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [signal] {
            ADD_FAILURE() << "signal " << signal << " did not end the loop";
            // Terminate makes Run return, so the next signal can still be tried.
            Application->Terminate();
        });
        guard.start(10000);
        Application->Run();
        EXPECT_TRUE(Application->Terminated()) << signal;
    }
}

} // namespace
