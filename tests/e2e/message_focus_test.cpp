// After a message box the officer types on where they were: the box gives the focus back to the
// control that had it, and a click into a field of the window takes the focus whatever held it
// before. Met with the file register held by another program, which the box says in the
// program's words while the grid keeps its rows.
#include "grid_ink.h"
#include "message_boxes.h"
#include "tray_window_test.h"
#include "window_places.h"

#include <QImage>
#include <sqlite3.h>

namespace {

const QString kHeld = QStringLiteral("登记簿正被其他程序占用，这次没有做成，请稍后再试。");
const QString kOverdue = QStringLiteral("91110000old");

// Another program's write transaction on the register, as a sqlite3 session in "begin exclusive".
class HeldRegister {
  public:
    explicit HeldRegister(const QString &file) {
        if (sqlite3_open(file.toUtf8().constData(), &db_) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldRegister() {
        if (held_) sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool Held() const { return held_; }

  private:
    sqlite3 *db_ = nullptr;
    bool held_ = false;
};

class MessageFocus : public TrayWindowTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartOnRegister({{kOverdue, QStringLiteral("Laohu"), {}, {}, TodayDayNumber() - 58, 58, QStringLiteral("张三")}});
    }

    // Red ink of the overdue row in the grid, as the screen shows it.
    int GridInk(const QString &step) const {
        const QString shot = session->Screenshot(ArtifactName(step), QRect(origin, kDesignedSize));
        return TextInk(QImage(shot).copy(kGridArea)).red;
    }

    // Saves today's purchase for the overdue enterprise by typing into the focused field.
    bool TypedPurchaseSaved() const {
        session->Key(QStringLiteral("ctrl+a"));
        session->Type(kOverdue);
        for (int i = 0; i < 7; ++i)
            session->Key(QStringLiteral("Return"));
        return WaitUntil([&] {
            const auto rows = ReadRegister(folder.Register());
            return rows && rows->size() == 1 && rows->front().gmts == 0;
        });
    }

    // The keyboard focus given to the root window: no window of any program holds it.
    void FocusNowhere() const {
        const QString root = session->Tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")})
                                 .section(QStringLiteral("Window id: "), 1)
                                 .section(QLatin1Char(' '), 0, 0);
        session->Tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), root});
    }
};

TEST_F(MessageFocus, TheBoxGivesTheFocusBackAndAClickIntoAFieldTakesIt) {
    ClickInWindow(kDataEntryFace); // entry mode: the tax-number field has the focus
    const int inkBefore = GridInk(QStringLiteral("0_entry_mode"));
    ASSERT_GT(inkBefore, 0) << "the overdue row is not on screen";

    {
        HeldRegister other(folder.Register());
        ASSERT_TRUE(other.Held());
        ClickInWindow(kDataEntryFace);
        const auto box = WaitForBox(*session, ruvo->Pid(), form, QStringLiteral("ruvo"));
        ASSERT_TRUE(box) << "no box for a register held by another program: " << ruvo->Output().toStdString();
        EXPECT_EQ(BoxMessage(*session, *box), kHeld);
        EXPECT_GT(GridInk(QStringLiteral("1_box")), 0) << "the grid lost its rows";
        ASSERT_TRUE(CloseBox(*session, *box));
    }
    // Typed at once after 确定: into the field that had the focus.
    EXPECT_TRUE(TypedPurchaseSaved()) << "what was typed after the box went nowhere: "
                                      << ruvo->Output().toStdString();
    // The register holds the save before the grid is painted again: the grid is waited for.
    EXPECT_TRUE(WaitUntil([&] { return GridInk(QStringLiteral("2_saved")) == 0; }))
        << "the saved purchase did not reach the grid";

    // The focus taken from the window altogether; a click into the field takes it back.
    FocusNowhere();
    ClickInWindow(kTaxNoField);
    session->Key(QStringLiteral("ctrl+a"));
    session->Type(QStringLiteral("91NEW"));
    session->Key(QStringLiteral("Return"));
    // The unknown number moves the entry row on to the name: its field is the one typed into.
    session->Type(QStringLiteral("Xin"));
    ClickInWindow(kSubmitButton);
    EXPECT_TRUE(WaitUntil([&] {
        const auto rows = ReadRegister(folder.Register());
        return rows && rows->size() == 2 && rows->back().qysh == QStringLiteral("91NEW");
    })) << "a click into the field did not give it the keys typed after";
}

} // namespace
