// The officer's actions when the server register fails under them, through the tests' own
// proxy: the server stopped, the answer to a write lost on its way back. A dead network ends in
// the same causes once the kernel finds it dead (the engine's dead_network_test.cpp); through a
// proxy it is a server still working, waited for until the officer ends the wait.
// Each time: one message in the program's words, the grid keeps its rows, what was typed
// stays, and once the server is back the register holds the officer's row exactly once.
#include "server_program.h"

#include "db/database.h"
#include "forms/application.h"
#include "support/failing_proxy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

// LostAnswerAndGone: the write's answer is lost and the network dies with it, so that the
// program cannot look up what became of the write.
enum class Failure { Stopped, LostAnswer, LostAnswerAndGone };

const char *NameOf(Failure failure) {
    switch (failure) {
    case Failure::Stopped:
        return "ServerStopped";
    case Failure::LostAnswer:
        return "LostAnswer";
    case Failure::LostAnswerAndGone:
        break;
    }
    return "LostAnswerAndGone";
}

void PrintTo(Failure failure, std::ostream *os) {
    *os << NameOf(failure);
}

const QString kNewTaxNo = QStringLiteral("91110000NEW0000");

const QString kUnconfirmed = QStringLiteral("无法确认是否已保存，请查看登记簿后再提交");
const QString kLostNotSaved = QStringLiteral(
    "保存时与登记簿服务器的连接断开了，登记簿里没有这次的内容：这次没有保存，填写的内容还在，请再提交一次。");

// The program over a register reached through the proxy; `patience` adds to its connection.
class ThroughProxy : public ServerProgramTest {
  protected:
    explicit ThroughProxy(const QString &patience) {
        chosen.reset();
        chosen.emplace(proxy.Connection(database.Name()) + patience);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
        AddServerRow(QStringLiteral("OLD"), 3);
        ASSERT_NO_FATAL_FAILURE(StartOnServer());
    }
    void TypeNewEnterprise() {
        Click(form->SpeedButton1);
        Type(kNewTaxNo);
        Key(Qt::Key_Return);
        Type(QStringLiteral("新企业"));
    }
    QStringList EntryRow() const {
        return {form->Edit1->Text(), form->Edit2->Text(), form->Edit4->Text(), form->Edit6->Text()};
    }

    FailingProxy proxy{SharedServerPort()};
};

class OfficerFailures : public ThroughProxy, public ::testing::WithParamInterface<Failure> {
  protected:
    // A refused connection given up on within a second or two.
    OfficerFailures() : ThroughProxy(QStringLiteral(" tcp_user_timeout=1000 connect_timeout=2")) {}
    // A lost answer is the one to the first write of `kinds`.
    void Fail(const QStringList &kinds = {QStringLiteral("insert"), QStringLiteral("update")}) {
        switch (GetParam()) {
        case Failure::Stopped:
            return proxy.Refuse();
        case Failure::LostAnswer:
        case Failure::LostAnswerAndGone:
            return proxy.LoseNextAnswerTo(kinds, GetParam() == Failure::LostAnswerAndGone);
        }
    }
    bool AwayLineShown() const {
        const auto *line = form->findChild<QLabel *>(QStringLiteral("AwayLine"));
        return line && line->isVisible() && line->text().contains(QStringLiteral("连接不上登记簿服务器"));
    }
    qint64 NewRows() {
        return other->Count(QStringLiteral("select * from dat where qysh = $1"), {kNewTaxNo});
    }
    // As after a save whose answer came: the entry row empty, the listing reopened on the new
    // row and that row lime, nothing pending in the grid.
    void ExpectSavedAsNormally() {
        EXPECT_TRUE(form->Edit1->Text().isEmpty()) << "saved, as after a normal save";
        EXPECT_EQ(form->Query1->RecordCount(), 2);
        EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse) << "no row left in insert state";
        EXPECT_EQ(CurrentTaxNo(), kNewTaxNo) << "the listing on the saved row";
        const TRect cell = grid->CellRect(Position(QStringLiteral("qymc")), DisplayRowOf(kNewTaxNo));
        ASSERT_LT(cell.Left, cell.Right);
        EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(cell.Left + 1, cell.Top + 1),
                  ColorToQColor(clLime));
    }
    // From now on the server counts every row it updates in `dat`, whoever sends the update.
    void CountUpdates() {
        other->Exec(QStringLiteral("create table updates (qysh text)"));
        other->Exec(QStringLiteral("create function count_update() returns trigger language plpgsql as $f$ "
                                   "begin insert into updates values (new.qysh); return null; end $f$"));
        other->Exec(QStringLiteral(
            "create trigger counted after update on dat for each row execute function count_update()"));
    }
    qint64 Updates(const QString &taxNo) {
        return other->Count(QStringLiteral("select * from updates where qysh = $1"), {taxNo});
    }
    // A grid edit of OLD's name, made as the register fails, which `post` writes; once the
    // server is back, `post` again.
    void EditThenPost(const std::function<void()> &post);
};

// A save: stopped, it is refused at its lookup with the text kept; a lost answer is
// looked up and found saved; where it cannot be looked up, the officer is told so, and the
// submission once the server is back finds the row rather than storing it twice.
TEST_P(OfficerFailures, SaveFromTheEntryRow) {
    TypeNewEnterprise();
    const QStringList typed = EntryRow();
    Fail();
    Click(form->BitBtn1);

    if (GetParam() == Failure::LostAnswer) {
        EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(proxy.AnswersLost(), 1);
        ExpectSavedAsNormally();
    } else {
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
        const QString said = boxes.boxes[0].Text;
        if (GetParam() == Failure::LostAnswerAndGone)
            EXPECT_EQ(said, kUnconfirmed);
        else
            EXPECT_TRUE(said.contains(QStringLiteral("连接不上")) &&
                        said.contains(QStringLiteral("没有保存")))
                << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("connection"))) << "the engine's words stay out of the box";
        EXPECT_EQ(EntryRow(), typed);
        EXPECT_TRUE(form->Query1->Active());
        EXPECT_EQ(form->Query1->RecordCount(), 1) << "the rows the grid had";
        EXPECT_TRUE(AwayLineShown());

        // Back: the same submission carries on, and stores the row once.
        proxy.Forward();
        Click(form->BitBtn1);
        EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(form->Edit1->Text().isEmpty());
        EXPECT_FALSE(AwayLineShown());
    }
    EXPECT_EQ(NewRows(), 1);
    EXPECT_EQ(ServerValue(kNewTaxNo, QStringLiteral("qymc")), QStringLiteral("新企业"));
    EXPECT_EQ(ServerRows(), 2);
}

// A grid edit: refused or of unknown fate, the pending edit stays the officer's, and leaving
// the row once the server is back writes it (the same values again, if they had arrived). Its
// answer lost, the row is read again by its key: holding the edit, it is saved as after a
// normal post, with no message and nothing written again.
void OfficerFailures::EditThenPost(const std::function<void()> &post) {
    AddServerRow(QStringLiteral("OLD2"), 4);
    CountUpdates();
    Click(form->SpeedButton1);
    ClickCell(Position(QStringLiteral("qymc")), DisplayRowOf(QStringLiteral("OLD")));
    Fail();
    Type(QStringLiteral("改名"));
    post();

    if (GetParam() == Failure::LostAnswer) {
        EXPECT_EQ(Updates(QStringLiteral("OLD")), 1) << "the edit whose answer was lost was sent again";
        EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(proxy.AnswersLost(), 1);
        EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse) << "no longer pending";
        EXPECT_FALSE(AwayLineShown());
        EXPECT_EQ(ServerValue(QStringLiteral("OLD"), QStringLiteral("qymc")), QStringLiteral("改名"));
        EXPECT_EQ(ServerRows(), 2);
        ASSERT_TRUE(form->Query1->Locate(QStringLiteral("qysh"), QStringLiteral("OLD"), TLocateOptions()));
        EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qymc"))->AsString(), QStringLiteral("改名"));
        return;
    }
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    const QString said = boxes.boxes[0].Text;
    // Stopped, the register is asked for the row before the write goes out.
    if (GetParam() == Failure::Stopped)
        EXPECT_TRUE(said.contains(QStringLiteral("连接不上"))) << said.toStdString();
    else
        EXPECT_EQ(said, kUnconfirmed);
    EXPECT_FALSE(said.contains(QLatin1String("connection"))) << "the engine's words stay out of the box";
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsEdit) << "the pending edit stays";
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qymc"))->AsString(), QStringLiteral("改名"));
    EXPECT_TRUE(AwayLineShown());

    proxy.Forward();
    post();
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ServerValue(QStringLiteral("OLD"), QStringLiteral("qymc")), QStringLiteral("改名"));
    EXPECT_EQ(ServerRows(), 2);
    // Refused before it went out, the edit is written once, when the server is back. Its fate
    // unknown, it may have been written before too.
    if (GetParam() == Failure::LostAnswerAndGone)
        EXPECT_LE(Updates(QStringLiteral("OLD")), 2);
    else
        EXPECT_EQ(Updates(QStringLiteral("OLD")), 1);
}

TEST_P(OfficerFailures, EditingInTheGrid) {
    EditThenPost([this] { Key(Qt::Key_Up); }); // leaving the row posts it
}

// The close cross in entry mode commits the current row, a pending grid edit with it.
TEST_P(OfficerFailures, ClosingTheWindowInEntryMode) {
    EditThenPost([this] {
        if (form->width() == 0) { // narrowed by the cross before: back, as the tray icon brings it
            form->RestoreWindow();
            ActivateAgain();
        }
        Click(form->SpeedButton2);
    });
    EXPECT_EQ(form->width(), 0) << "narrowed all the same";
}

// An import: its commit's answer lost, the officer is told that nobody can know, never that
// nothing was imported; stopped, nothing was imported and that is said.
TEST_P(OfficerFailures, ImportingFromTheTray) {
    folder.WriteFile(
        QStringLiteral("in.csv"),
        (QStringLiteral("企业税号,企业名称\n") + kNewTaxNo + QStringLiteral(",新企业\n")).toUtf8());
    Fail({QStringLiteral("commit")}); // the rows' own answers come inside the transaction
    AnswerFileDialog(folder.FilePath(QStringLiteral("in.csv")));
    form->ImportItem->Action()->trigger();

    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    const QString said = boxes.boxes[0].Text;
    EXPECT_FALSE(said.contains(QLatin1String("connection"))) << "the engine's words stay out of the box";
    if (GetParam() == Failure::LostAnswer || GetParam() == Failure::LostAnswerAndGone) {
        EXPECT_EQ(said, kUnconfirmed);
        EXPECT_EQ(NewRows(), 1);
    } else {
        EXPECT_TRUE(said.contains(QStringLiteral("没有导入"))) << said.toStdString();
        // Whatever the program sent before giving up is still on its way: once the server has
        // taken it all and ended every connection made before, nothing more can come of it.
        const QString forwarded = other->Scalar(QStringLiteral("select clock_timestamp()::text")).value();
        proxy.Forward();
        EXPECT_TRUE(WaitFor([&] {
            return other->Count(
                       QStringLiteral("select 1 from pg_stat_activity where datname = current_database() "
                                      "and backend_type = 'client backend' and pid <> pg_backend_pid() "
                                      "and backend_start < $1::timestamptz"),
                       {forwarded}) == 0;
        })) << "a connection from before the network came back is still open at the server";
        EXPECT_EQ(NewRows(), 0);
    }
    EXPECT_EQ(form->Query1->RecordCount(), 1) << "the rows the grid had";
}

// A save whose answer was lost while the server refused it: looked up, it is not there, so the
// typed text stays, one message says so, and nothing is left half done; once the server takes
// it, the same submission stores it once, as a normal save.
class LostRefusedSave : public ThroughProxy {
  protected:
    LostRefusedSave() : ThroughProxy(QStringLiteral(" tcp_user_timeout=1000 connect_timeout=2")) {}
    qint64 NewRows() {
        return other->Count(QStringLiteral("select * from dat where qysh = $1"), {kNewTaxNo});
    }
};

TEST_F(LostRefusedSave, TheTextStaysWithOneMessageAndTheNextSubmissionSaves) {
    other->Exec(QStringLiteral("create function refuse_new() returns trigger language plpgsql as $$ "
                               "begin raise exception 'refused'; end $$"));
    other->Exec(QStringLiteral("create trigger refuse_new before insert on dat for each row "
                               "when (new.qysh = '%1') execute function refuse_new()")
                    .arg(kNewTaxNo));
    TypeNewEnterprise();
    const QStringList typed = EntryRow();
    proxy.LoseNextAnswerTo({QStringLiteral("insert")});
    Click(form->BitBtn1);

    EXPECT_EQ(proxy.AnswersLost(), 1);
    ASSERT_EQ(boxes.Texts(), QStringList{kLostNotSaved});
    EXPECT_EQ(EntryRow(), typed);
    EXPECT_EQ(form->Query1->State(), TDataSetState::dsBrowse) << "no row left in insert state";
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    EXPECT_EQ(NewRows(), 0);

    other->Exec(QStringLiteral("drop trigger refuse_new on dat"));
    Click(form->BitBtn1);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->Edit1->Text().isEmpty());
    EXPECT_EQ(CurrentTaxNo(), kNewTaxNo);
    EXPECT_EQ(NewRows(), 1);
}

// Actions that only read: no answer of a write to lose.
class OfficerReadFailures : public OfficerFailures {};

// A view switch: the grid keeps the rows it had rather than looking empty, and the entry row
// keeps its text through it.
TEST_P(OfficerReadFailures, SwitchingViews) {
    TypeNewEnterprise();
    const QStringList typed = EntryRow();
    Fail();
    Click(form->SpeedButton3);

    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("连接不上登记簿")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(database.Name())) << boxes.boxes[0].Text.toStdString();
    ASSERT_TRUE(form->Query1->Active()) << "never an empty grid that looks like an empty register";
    EXPECT_EQ(form->Query1->RecordCount(), 1);
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("qysh"))->AsString(), QStringLiteral("OLD"));
    EXPECT_TRUE(AwayLineShown());
    EXPECT_EQ(EntryRow(), typed);

    proxy.Forward();
    Click(form->SpeedButton1);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(AwayLineShown());
    Click(form->BitBtn1);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(NewRows(), 1);
}

// The lookup on leaving the tax number needs the register: said, and the number stays.
TEST_P(OfficerReadFailures, LookingUpTheTaxNumber) {
    Click(form->SpeedButton1);
    Fail();
    Type(QStringLiteral("OLD"));
    Key(Qt::Key_Return);

    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("连接不上登记簿")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_EQ(form->Edit1->Text(), QStringLiteral("OLD"));
    EXPECT_EQ(form->Query1->RecordCount(), 1);

    proxy.Forward();
    Click(form->Edit1);
    Key(Qt::Key_Return);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->Edit2->Text(), QStringLiteral("OLD")) << "the row found fills the entry row";
}

// An export only reads: stopped, nothing is exported and that is said, and no file,
// whole or partial, is left behind; once the server is back the same export is made.
TEST_P(OfficerReadFailures, ExportingFromTheTray) {
    const QDir dir(folder.Path());
    const QStringList before = dir.entryList(QDir::Files | QDir::Hidden);
    const QString file = folder.FilePath(QStringLiteral("out.xlsx"));
    Fail();
    AnswerFileDialog(file);
    form->ExportItem->Action()->trigger();

    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    const QString said = boxes.boxes[0].Text;
    EXPECT_TRUE(said.contains(QStringLiteral("连接不上")) && said.contains(QStringLiteral("没有导出")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("connection"))) << "the engine's words stay out of the box";
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), before) << "no file, whole or partial";
    EXPECT_EQ(form->Query1->RecordCount(), 1) << "the rows the grid had";

    proxy.Forward();
    AnswerFileDialog(file);
    form->ExportItem->Action()->trigger();
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.boxes[1].Text.startsWith(QStringLiteral("已导出 1 户")))
        << boxes.boxes[1].Text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
}

// The connection's own defaults: a server that falls silent is waited on, as one working on a
// long statement is; the window repaints and shows it is busy meanwhile, and the session's
// request to end cuts the wait short.
class OfficerWaiting : public ThroughProxy {
  protected:
    OfficerWaiting() : ThroughProxy(QString()) {}
    void AwaitWithAnEndRequest(bool signal);
};

// An end once asked for holds for the whole process: one test each.
TEST_F(OfficerWaiting, TheWindowIsNeverHeldAndSigtermIsNotKeptWaiting) {
    Application->Initialize(); // the session's signals, as the program's entry installs them
    AwaitWithAnEndRequest(true);
}

TEST_F(OfficerWaiting, TheWindowIsNeverHeldAndQuitFromTheTrayIsNotKeptWaiting) {
    AwaitWithAnEndRequest(false);
}

void OfficerWaiting::AwaitWithAnEndRequest(bool signal) {
    TypeNewEnterprise();
    const QStringList typed = EntryRow();
    proxy.GoDead();
    bool eventsRan = false, busyShown = false;
    QTimer::singleShot(1500, [&] {
        eventsRan = true;
        busyShown =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        if (signal)
            ::kill(::getpid(), SIGTERM);
        else
            form->N1->Action()->trigger();
    });
    QElapsedTimer timer;
    timer.start();
    Click(form->BitBtn1);
    const qint64 ms = timer.elapsed();

    EXPECT_TRUE(eventsRan) << "the event loop ran while the server was waited on";
    EXPECT_TRUE(busyShown);
    EXPECT_LT(ms, 10000) << "the wait and a new connection's 5 s were cut short";
    EXPECT_EQ(EntryRow(), typed);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Application->Ending()) << "the end goes on once out of the handler";
    proxy.Forward();
}

INSTANTIATE_TEST_SUITE_P(Server, OfficerFailures,
                         ::testing::Values(Failure::Stopped, Failure::LostAnswer, Failure::LostAnswerAndGone),
                         [](const auto &info) { return std::string(NameOf(info.param)); });
INSTANTIATE_TEST_SUITE_P(Server, OfficerReadFailures, ::testing::Values(Failure::Stopped),
                         [](const auto &info) { return std::string(NameOf(info.param)); });

} // namespace
