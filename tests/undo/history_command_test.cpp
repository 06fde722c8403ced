// `ruvo --history [TAXNO]`: the command line read, and the program run on a file and on a
// server register, with no display: CSV on standard output, errors on standard error.
#include "undo_register.h"

#include "app/command_line.h"
#include "support/command_line_case.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

using Mode = CommandLine::Mode;

// One command line, the mode it must be read as, and the tax number expected; taxNo is empty by
// default, so a bare `--history` expects no number.
struct LineCase {
    QStringList arguments;
    Mode mode;
    QString taxNo = {};
};

// gtest finds this overload by argument-dependent lookup and uses it to name a failing case by its
// arguments instead of dumping the struct's bytes.
void PrintTo(const LineCase &c, std::ostream *os) {
    PrintArguments(c.arguments, os);
}

class HistoryCommandLines : public ::testing::TestWithParam<LineCase> {};

// The tax number is compared only when ReadAsMode gives back a line, so a case read as Invalid has
// nothing more to check here.
TEST_P(HistoryCommandLines, AreReadAsTheHistoryOrRefused) {
    const LineCase &c = GetParam();
    if (const auto line = ReadAsMode(c.arguments, c.mode)) {
        EXPECT_EQ(line->taxNo, c.taxNo);
    }
}

// Refused: an option where the number should go, two numbers (also after the `=` form), an empty
// or blank number, a misspelled flag, and `--history` mixed with `--import` or `--dry-run`.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryCommandLines,
    ::testing::Values(LineCase{{"--history"}, Mode::History}, LineCase{{"--history", "91A"}, Mode::History, "91A"},
                      LineCase{{"--history", " ９１Ａ "}, Mode::History, "91A"}, // as the entry row takes it
                      LineCase{{"--history=91A"}, Mode::History, "91A"},
                      LineCase{{"--history", "--all"}, Mode::Invalid}, LineCase{{"--history", "-n"}, Mode::Invalid},
                      LineCase{{"--history", "91A", "91B"}, Mode::Invalid}, LineCase{{"--history="}, Mode::Invalid},
                      LineCase{{"--history", " "}, Mode::Invalid}, LineCase{{"--history=91A", "91B"}, Mode::Invalid},
                      LineCase{{"--histroy"}, Mode::Invalid}, LineCase{{"--import", "f.csv", "--history"}, Mode::Invalid},
                      LineCase{{"--history", "--dry-run"}, Mode::Invalid}));

// No display, and where a program without a register beside it would keep one or read its
// settings: never the user's own.
QProcessEnvironment CommandEnvironment(const QTemporaryDir &home) {
    // The system environment is the base, so the copied program still finds what it needs to
    // start; only the display and the places listed below are changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Both XDG folders point inside the temporary home, so HistoryCommandAlone can look for a
    // register file made under `data/ruvo` there.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // An inherited RUVO_REGISTER could point the program at another register; Run adds it back,
    // and only for a server.
    env.remove(QStringLiteral("RUVO_REGISTER"));
    return env;
}

// 22 columns; the test splits a data line at commas and indexes it by this order: 3 via, 4 op, 5
// kind, 7 qysh, 10 and 11 old and new qymc, 16 and 17 old and new gmrq.
const QString kHeader = QStringLiteral(
    "id,at,who,via,op,kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,old_frxm,new_frxm,old_lxdh,new_lxdh,"
    "old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry");

// Each test runs the built program as a separate process and keeps its standard output and error
// in `out` and `err` for the checks.
class HistoryCommand : public UndoRegister {
  protected:
    // The program beside the register file (or anywhere, for a server register), run as an
    // audit would run it: no display, a working folder of its own.
    int Run(const QStringList &arguments) {
        // For a server there is no register file to sit beside, so the copy goes to the temporary
        // folder and the register is named through RUVO_REGISTER.
        const QString folder = GetParam() == TEngine::File ? QFileInfo(reg.Path()).absolutePath() : elsewhere.path();
        const QString program = QDir(folder).filePath(QStringLiteral("ruvo"));
        // QFile::copy will not overwrite an existing file, so the second and third Run in a test
        // reuse the copy made by the first.
        if (!QFile::exists(program)) EXPECT_TRUE(QFile::copy(QStringLiteral(RUVO_EXE), program));
        QProcess ruvo;
        QProcessEnvironment env = CommandEnvironment(elsewhere);
        if (GetParam() == TEngine::Server) env.insert(QStringLiteral("RUVO_REGISTER"), reg.Connection());
        ruvo.setProcessEnvironment(env);
        // The working folder is the system temp folder, not the program's, so a register looked up
        // in the current folder would not be the test's.
        ruvo.setWorkingDirectory(QDir::tempPath());
        ruvo.start(program, arguments);
        // On a timeout the expectation fails, but whatever output was read is still kept, so the
        // later checks show it.
        EXPECT_TRUE(ruvo.waitForFinished(60000));
        out = QString::fromUtf8(ruvo.readAllStandardOutput());
        err = QString::fromUtf8(ruvo.readAllStandardError());
        // A crash returns -1, so a crashed process can never pass a check that expects 0, 1 or 2.
        return ruvo.exitStatus() == QProcess::NormalExit ? ruvo.exitCode() : -1;
    }
    QStringList Lines() const {
        // CSV lines end in CRLF; the final terminator leaves one empty string, which is dropped,
        // so output of only the header gives exactly one line.
        QStringList lines = out.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }

    // Temporary home for the XDG folders, and the program's folder for a server register.
    QTemporaryDir elsewhere;
    QString out, err;
};

TEST_P(HistoryCommand, PrintsTheWholeHistoryOrOneEnterprisesAsCsv) {
    // Two colleague rows bought two days ago, then one Entry save of 91A with a new name and
    // today's date: the header, two inserts and one update, so four lines.
    ColleagueAdds(QStringLiteral("91A"), QStringLiteral("甲"), 2);
    ColleagueAdds(QStringLiteral("91B"), QStringLiteral("乙,有限"), 2);
    const qint64 op = Save(ChangeVia::Entry, QStringLiteral("update dat set qymc=:qymc, gmrq=:gmrq where qysh=:qysh"),
                           {QStringLiteral("=甲一"), TDateTime(Date().Value), QStringLiteral("91A")});

    ASSERT_EQ(Run({QStringLiteral("--history")}), 0) << err.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_EQ(lines[0], kHeader);
    // Oldest first; a name with a comma quoted, one a spreadsheet would run kept a text.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",insert,")) && lines[2].contains(QStringLiteral("\"乙,有限\"")))
        << lines[2].toStdString();
    // Splitting on every comma works only because this line has no quoted comma; the 22 fields
    // line up with kHeader.
    const QStringList save = lines[3].split(QLatin1Char(','));
    ASSERT_EQ(save.size(), 22) << lines[3].toStdString();
    EXPECT_EQ(save[3], QStringLiteral("entry"));
    EXPECT_EQ(save[4], QString::number(op));
    EXPECT_EQ(save[5], QStringLiteral("update"));
    EXPECT_EQ(save[7], QStringLiteral("91A"));
    EXPECT_EQ(save[10], QStringLiteral("甲"));
    EXPECT_EQ(save[11], QStringLiteral("'=甲一"));
    // The old purchase date is the two days ago written by ColleagueAdds, and the new one is the
    // save's today.
    EXPECT_EQ(save[16], QDate::currentDate().addDays(-2).toString(Qt::ISODate));
    EXPECT_EQ(save[17], QDate::currentDate().toString(Qt::ISODate));
    const QDateTime at = QDateTime::fromString(save[1], Qt::ISODate);
    EXPECT_TRUE(at.isValid()) << save[1].toStdString();
    // A two-minute window allows for the time the test takes and the clock's precision.
    EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 120);

    // The lower-case `91b` still selects 91B: its insert and the header.
    ASSERT_EQ(Run({QStringLiteral("--history"), QStringLiteral("91b")}), 0) << err.toStdString();
    lines = Lines();
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",91B,")));

    // A number with no entries is not an error: exit code 0 and the header alone.
    ASSERT_EQ(Run({QStringLiteral("--history=91C")}), 0);
    EXPECT_EQ(Lines(), QStringList{kHeader});
}

TEST_P(HistoryCommand, MistakesAndAMissingHistoryGoToStandardError) {
    // An unknown option exits with 2, prints nothing on standard output and names the option on
    // standard error.
    EXPECT_EQ(Run({QStringLiteral("--history"), QStringLiteral("--everything")}), 2);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains(QStringLiteral("--everything"))) << err.toStdString();

    // A history table without its columns: damaged, read as none.
    if (GetParam() == TEngine::File)
        colleague.Exec(QStringLiteral("drop trigger dat_history_inserted; drop trigger dat_history_updated; "
                                      "drop trigger dat_history_deleted; drop table dat_history"));
    else
        colleague.Exec(QStringLiteral("drop table dat_history cascade"));
    // The file's three history triggers are dropped by name before the table and the server's drop
    // cascades. A table is then made again with only `id`, so it exists but cannot be read, and
    // the program must exit with 1 and the message checked below.
    colleague.Exec(QStringLiteral("create table dat_history (id integer)"));
    EXPECT_EQ(Run({QStringLiteral("--history")}), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains(QStringLiteral("修改记录未开启"))) << err.toStdString();
}

RUN_ON_EACH_ENGINE(HistoryCommand);

// A copy in an empty folder with no RUVO_REGISTER has no register to read: exit code 1, nothing on
// standard output, something on standard error.
TEST(HistoryCommandAlone, NoRegisterIsMadeToPrintAHistory) {
    QTemporaryDir elsewhere;
    const QString lone = elsewhere.filePath(QStringLiteral("lone"));
    ASSERT_TRUE(QDir().mkpath(lone));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUVO_EXE), QDir(lone).filePath(QStringLiteral("ruvo"))));
    QProcess ruvo;
    ruvo.setProcessEnvironment(CommandEnvironment(elsewhere));
    ruvo.start(QDir(lone).filePath(QStringLiteral("ruvo")), {QStringLiteral("--history")});
    ASSERT_TRUE(ruvo.waitForFinished(60000));
    EXPECT_EQ(ruvo.exitCode(), 1);
    EXPECT_TRUE(ruvo.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(ruvo.readAllStandardError().isEmpty());
    // The program must not create a register file in the temporary data home just to print a
    // history.
    EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("data/ruvo/dat.sqlite"))));
}


} // namespace
