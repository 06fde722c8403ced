// Two officers of one office, each at a desk of their own (display, home, runtime folder,
// tray), with ruvo on one register on the test server: what one saves or deletes reaches
// the other's screen, and never disturbs what the other has in hand. The second officer
// works under a login with no more rights than README gives an officer.
#include "officer_day_row_print.h"
#include "officer_desk.h"
#include "officer_role.h"
#include "server_register.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// How soon an idle officer's screen should follow another officer's save: a figure to
// compare the measured time with, not a deadline, since the probes share the machine.
constexpr int kFollowMs = 2000;

// The moment the program logged as "ruvo: moment <name> <ms>" (first of them), in its output.
std::optional<qint64> Moment(const QString &output, const QString &name) {
    const QRegularExpression line(QStringLiteral("^ruvo: moment %1 (\\d+)$").arg(name),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toLongLong();
}

const QString kRecent = QStringLiteral("91110000ABC");
const QString kNeighbour = QStringLiteral("91110000NBR");
const QString kOverdue = QStringLiteral("91110000OLD"); // its purchase 60 days back: past 55 days

// What an officer is told when the row they submit was deleted by another.
const QString kRowGone = QStringLiteral("这条记录已被其他程序删除，无法保存！");

qint64 DaysAgo(int days) {
    return TodayDayNumber() - days;
}

// A date as the entry row takes it: the short date format of the C locale the desks run in.
QString DateText(qint64 dayNumber) {
    return QDate(1899, 12, 30).addDays(dayNumber).toString(QStringLiteral("yyyy/M/d"));
}

RegisterRow Enterprise(const QString &taxNo, const QString &name, int daysAgo) {
    return {taxNo, name, std::nullopt, std::nullopt, DaysAgo(daysAgo), daysAgo, QStringLiteral("Li")};
}

} // namespace

class Office : public testing::Test {
  protected:
    void SetUp() override {
        RUVO_NEED_X_SERVER();
        office = std::make_unique<ServerDatabase>();
    }

    // The register on the server with `rows`, then both officers at work on it, A before B.
    // A logs in as the database's owner, who made the register; B with a login that has
    // just the rights README gives an officer.
    void Open(const std::vector<RegisterRow> &rows) {
        a = std::make_unique<OfficerDesk>(QStringLiteral("A"));
        b = std::make_unique<OfficerDesk>(QStringLiteral("B"));
        const auto failure = MakeServerRegister(a->Session(), office->Connection(), rows);
        ASSERT_FALSE(failure) << failure->toStdString();

        const QString officer = office->AddRole();
        const QStringList grants = ReadmeOfficerGrants(officer, office->Name());
        ASSERT_FALSE(grants.isEmpty()) << "README gives an officer's login no rights";
        RawConnection server(office->Connection());
        for (const QString &grant : grants)
            server.Exec(grant);

        ASSERT_TRUE(a->Start(Timed(RegisterOn(office->Connection())))) << a->Error().toStdString();
        ASSERT_TRUE(b->Start(Timed(RegisterOn(office->Connection(officer))))) << b->Error().toStdString();
    }

    // The programs log the moments of their saves and background refreshes.
    static QProcessEnvironment Timed(QProcessEnvironment environment) {
        environment.insert(QStringLiteral("RUVO_MOMENTS"), QStringLiteral("1"));
        return environment;
    }

    std::vector<RegisterRow> Stored() const { return ReadServerRegister(office->Connection()); }

    // The server's rows once `done` holds of them (or as they are when the wait ends).
    std::vector<RegisterRow>
    WaitForStored(const std::function<bool(const std::vector<RegisterRow> &)> &done) {
        std::vector<RegisterRow> rows;
        WaitUntil([&] {
            rows = Stored();
            return done(rows);
        });
        return rows;
    }

    static bool Holds(const std::vector<RegisterRow> &rows, const QString &taxNo) {
        return std::any_of(rows.begin(), rows.end(), [&](const RegisterRow &r) { return r.qysh == taxNo; });
    }

    // A records an enterprise bought 60 days ago through the entry row and submits it; the row
    // it saved, once it is on the server.
    RegisterRow SaveOverdueAtA() {
        a->ClickInWindow(kDataEntryFace);
        a->Type(kOverdue);
        a->Enter(1);
        a->Type(QStringLiteral("Dongfang"));
        a->Enter(2);
        a->Key(QStringLiteral("ctrl+a"));
        a->Type(DateText(DaysAgo(60)));
        a->Enter(4); // its day count, the officer, the button, and the button pressed
        const auto rows = WaitForStored([](const auto &r) { return Holds(r, kOverdue); });
        EXPECT_TRUE(Holds(rows, kOverdue)) << "A's save did not reach the server";
        const RegisterRow saved{kOverdue, QStringLiteral("Dongfang"), std::nullopt, std::nullopt, DaysAgo(60),
                                60,       QStringLiteral("Li")};
        return saved;
    }

    // B's grid shows a row past 55 days (red text) and its tray the red notebook, within `timeoutMs`.
    bool BShowsTheOverdueRow(const QString &step, int timeoutMs = waitMs) const {
        QElapsedTimer clock;
        clock.start();
        if (b->WaitForNotebook(Notebook::Red, step + QStringLiteral("_icon"), timeoutMs) != Notebook::Red)
            return false;
        return WaitUntil([&] { return b->GridInk(step + QStringLiteral("_grid")).red > 0; },
                         int(qMax<qint64>(0, timeoutMs - clock.elapsed())));
    }

    std::unique_ptr<ServerDatabase> office;
    std::unique_ptr<OfficerDesk> a, b;
};

TEST_F(Office, OnesSaveReachesTheIdleOthersGridAndTray) {
    ASSERT_NO_FATAL_FAILURE(Open({Enterprise(kRecent, QStringLiteral("Jinghua"), 10)}));
    ASSERT_STREQ(Name(b->WaitForNotebook(Notebook::Grey, QStringLiteral("0_icon"))), "grey");
    ASSERT_EQ(b->GridInk(QStringLiteral("0_grid")).red, 0);
    ASSERT_FALSE(Moment(b->Ruvo().Output(), QStringLiteral("refreshed"))) << "B refreshed before A saved";

    const RegisterRow saved = SaveOverdueAtA();
    EXPECT_TRUE(BShowsTheOverdueRow(QStringLiteral("1_followed"))) << "B's screen did not follow A's save";

    // The programs' own time, from A's save to the end of B's refresh, apart from the probes'.
    const auto posted = Moment(a->Ruvo().Output(), QStringLiteral("posted"));
    const auto refreshed = Moment(b->Ruvo().Output(), QStringLiteral("refreshed"));
    ASSERT_TRUE(posted && refreshed) << "a moment was not logged";
    EXPECT_GE(*refreshed, *posted);
    RecordProperty("follow_ms", int(*refreshed - *posted));
    std::printf("B followed A's save in %lld ms (figure: under %d ms)\n", *refreshed - *posted, kFollowMs);

    EXPECT_EQ(Stored(),
              (std::vector<RegisterRow>{Enterprise(kRecent, QStringLiteral("Jinghua"), 10), saved}));
    EXPECT_EQ(b->ViewableBoxes(), 0u);
    EXPECT_TRUE(b->Ruvo().Running());
}

// What B has in hand while A saves: typing that a reload of the listing would discard or move.
struct WorkInHand {
    const char *name;
    // Starts the work (B is in entry mode, the grid's first row current), and what B types
    // on once A's save has come: the text B then has in hand.
    std::function<void(OfficerDesk &)> begin;
    QString more, typed;
    // Ends it the officer's way; the register B leaves behind.
    std::function<void(OfficerDesk &)> finish;
    std::vector<RegisterRow> stored;
};

void PrintTo(const WorkInHand &work, std::ostream *out) {
    *out << work.name;
}

class OfficeWhileTyping : public Office, public testing::WithParamInterface<WorkInHand> {};

TEST_P(OfficeWhileTyping, TheOthersSaveWaitsUntilTheOfficerIsDoneAndTakesNothingTyped) {
    const WorkInHand &work = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open({Enterprise(kRecent, QStringLiteral("Jinghua"), 10),
                                  Enterprise(kNeighbour, QStringLiteral("Nanfang"), 20)}));
    ASSERT_STREQ(Name(b->WaitForNotebook(Notebook::Grey, QStringLiteral("0_icon"))), "grey");
    b->ClickInWindow(kDataEntryFace);
    work.begin(*b);

    const qsizetype heardFrom = b->Ruvo().Output().size();
    const RegisterRow saved = SaveOverdueAtA();
    // B's program has heard of the save and held its refresh back for B's work: by then B's
    // screen would have changed, had it been refreshed.
    const auto since = [&](const char *moment) {
        return Moment(b->Ruvo().Output().mid(heardFrom), QString::fromLatin1(moment)).has_value();
    };
    ASSERT_TRUE(WaitUntil([&] { return since("held back") || since("refreshed"); }))
        << "B never heard of A's save";
    EXPECT_TRUE(since("held back"));
    EXPECT_FALSE(since("refreshed")) << "B's listing was refreshed under B's hands";
    EXPECT_EQ(b->GridInk(QStringLiteral("1_typing_grid")).red, 0)
        << "the listing was reloaded under B's hands";
    EXPECT_STREQ(Name(b->WaitForNotebook(Notebook::Grey, QStringLiteral("1_typing_icon"), 0)), "grey");
    b->Type(work.more);
    b->Shot(QStringLiteral("1_typing"));
    EXPECT_EQ(b->FocusedText(), work.typed) << "what B typed was disturbed";

    work.finish(*b);
    EXPECT_TRUE(BShowsTheOverdueRow(QStringLiteral("2_done")))
        << "B's screen did not follow A's save once B was done";
    EXPECT_EQ(b->ViewableBoxes(), 0u);
    std::vector<RegisterRow> expected = work.stored;
    expected.push_back(saved);
    EXPECT_EQ(WaitForStored([&](const auto &r) { return r == expected; }), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Work, OfficeWhileTyping,
    testing::Values(
        // A tax number half typed into the entry row, then wiped out.
        WorkInHand{"EntryRowText",
                   [](OfficerDesk &b) { b.Type(QStringLiteral("91110000P")); },
                   QStringLiteral("Q"),
                   QStringLiteral("91110000PQ"),
                   [](OfficerDesk &b) {
                       b.Key(QStringLiteral("ctrl+a"));
                       b.Key(QStringLiteral("BackSpace"));
                   },
                   {Enterprise(kRecent, QStringLiteral("Jinghua"), 10),
                    Enterprise(kNeighbour, QStringLiteral("Nanfang"), 20)}},
        // A new name typed into the first row's cell, then the row left, which stores it.
        WorkInHand{"PendingGridEdit",
                   [](OfficerDesk &b) {
                       b.ClickInWindow(kFirstTaxNoCell);
                       b.Key(QStringLiteral("Right"));  // the name column
                       b.Key(QStringLiteral("Return")); // its editor, the text selected
                       b.Type(QStringLiteral("Jinghua"));
                   },
                   QStringLiteral(" Xin"),
                   QStringLiteral("Jinghua Xin"),
                   [](OfficerDesk &b) {
                       b.Key(QStringLiteral("Return"));
                       b.Key(QStringLiteral("Down"));
                   },
                   {Enterprise(kRecent, QStringLiteral("Jinghua Xin"), 10),
                    Enterprise(kNeighbour, QStringLiteral("Nanfang"), 20)}}),
    [](const auto &info) { return std::string(info.param.name); });

// A row B is editing in the grid is deleted by A; B then submits the edit.
class OfficeDeletion : public Office {
  protected:
    void SetUp() override {
        Office::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(Open(Register()));
        ASSERT_STREQ(Name(b->WaitForNotebook(Notebook::Red, QStringLiteral("0_icon"))), "red");

        // B, in entry mode, types a new name into the overdue enterprise's cell.
        b->ClickInWindow(kDataEntryFace);
        b->ClickInWindow(kFirstTaxNoCell);
        b->Key(QStringLiteral("Right"));
        b->Key(QStringLiteral("Return"));
        b->Type(QStringLiteral("Dongfang Xin"));

        // A, in the alert view where the oldest purchase comes first, deletes it.
        a->ClickInWindow(kFirstTaxNoCell);
        a->Key(QStringLiteral("ctrl+Delete"));
        const auto confirm = a->WaitForBox(QStringLiteral("Confirm"));
        ASSERT_TRUE(confirm) << "A was not asked to confirm the deletion";
        ASSERT_TRUE(a->CloseBox(*confirm)); // its default button deletes
        const auto left = WaitForStored([](const auto &r) { return !Holds(r, kOverdue); });
        ASSERT_EQ(left, std::vector<RegisterRow>{Register()[1]}) << "A's deletion did not reach the server";
    }

    static std::vector<RegisterRow> Register() {
        return {Enterprise(kOverdue, QStringLiteral("Dongfang"), 60),
                Enterprise(kRecent, QStringLiteral("Jinghua"), 10)};
    }

    // B is told the row is gone, once, and the box closes.
    void ExpectRowGoneMessage() {
        const auto box = b->WaitForBox();
        ASSERT_TRUE(box) << "B was not told";
        EXPECT_EQ(b->BoxMessage(*box), kRowGone);
        EXPECT_TRUE(b->CloseBox(*box));
        EXPECT_EQ(b->ViewableBoxes(), 0u);
    }

    // B's screen without the deleted row: no red text, the grey notebook.
    void ExpectBShowsItGone(const QString &step) {
        EXPECT_STREQ(Name(b->WaitForNotebook(Notebook::Grey, step + QStringLiteral("_icon"))), "grey");
        EXPECT_TRUE(WaitUntil([&] { return b->GridInk(step + QStringLiteral("_grid")).red == 0; }))
            << "B's grid still shows the deleted row";
    }
};

TEST_F(OfficeDeletion, AGridEditOfTheDeletedRowIsRefusedWithTheRowGoneMessageAndNothingComesBack) {
    b->Key(QStringLiteral("Return")); // the name into the row
    b->Key(QStringLiteral("Down"));   // leaving the row submits it
    ASSERT_NO_FATAL_FAILURE(ExpectRowGoneMessage());

    // The box gone, the officer's next click finds nothing in hand: A's deletion shows.
    b->ClickInWindow(kTitleBand);
    ExpectBShowsItGone(QStringLiteral("1_after"));
    EXPECT_EQ(Stored(), std::vector<RegisterRow>{Register()[1]}) << "the deleted row was written back";
    EXPECT_TRUE(b->Ruvo().Running());
}

TEST_F(OfficeDeletion, AnEntryRowSaveOfTheDeletedRowGetsTheRowGoneMessageKeepsTheTextAndThenSavesAfresh) {
    // The entry row's lookup of the same enterprise submits the grid's pending edit first.
    b->ClickInWindow(kTaxNoField);
    b->Type(kOverdue);
    b->Enter(1);
    ASSERT_NO_FATAL_FAILURE(ExpectRowGoneMessage());
    EXPECT_EQ(Stored(), std::vector<RegisterRow>{Register()[1]});

    b->ClickInWindow(kTaxNoField);
    EXPECT_EQ(b->FocusedText(), kOverdue) << "the entry row lost what B typed";

    // Submitted again, the enterprise is a new row bought today.
    b->Enter(7);
    const RegisterRow afresh{kOverdue, std::nullopt,        std::nullopt, std::nullopt, TodayDayNumber(),
                             0,        QStringLiteral("Li")};
    const std::vector<RegisterRow> expected{Register()[1], afresh};
    EXPECT_EQ(WaitForStored([&](const auto &r) { return r == expected; }), expected);
    ExpectBShowsItGone(QStringLiteral("2_saved_afresh"));
    EXPECT_EQ(b->ViewableBoxes(), 0u);
}
