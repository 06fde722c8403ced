// What the engine's triggers keep of each change of `dat`, on a file and on a server: by whom,
// through what, under which operation, and the old and new values of what changed.
#include "engines.h"
#include "other_program.h"
#include "temp_register.h"

#include "db/query.h"
#include "history/change_context.h"
#include "history/history_retention.h"
#include "history/keep_history.h"
#include "register/statements.h"
#include "transfer/register_import.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Checks what the triggers write to dat_history for each kind of change, on each engine named by
// the OnEachEngine parameter. Each test builds a temporary register and writes through the
// program's default database, either with a live TQuery or through ImportRegister and
// DropOldHistory. It then reads the history back through OtherProgram, a second connection that
// also makes the outside changes. Entries lists every entry oldest first, in the columns named by
// Column. LastChanges turns the old and new values of the newest entry into strings that the tests
// compare by position.
const char kListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat";
// The columns come in the order of Column. Coalesce turns a null op or tax number into an empty
// string, which is what the tests compare with.
const char kEntry[] = "select who,via,coalesce(cast(op as text),''),kind,cast(row_key as text),coalesce(qysh,'') "
                      "from dat_history order by id";

enum Column { kWho, kVia, kOp, kKind, kRowKey, kQysh };

class HistoryStorage : public OnEachEngine {
  protected:
    HistoryStorage() { query.RequestLive = true; }

    std::vector<QStringList> Entries() { return other.Rows(QString::fromLatin1(kEntry)); }
    QStringList Last() {
        const auto entries = Entries();
        return entries.empty() ? QStringList() : entries.back();
    }
    // The old and new value of each column the last entry holds, as "column:old>new".
    QStringList LastChanges() {
        // One query per column, each on the newest entry by id, so the result follows this fixed
        // column order and not the order of the edits.
        QStringList changes;
        for (const char *column : {"qysh", "qymc", "frxm", "lxdh", "gmrq", "gmts", "glry"}) {
            const QString name = QString::fromLatin1(column);
            const QStringList values =
                other.Rows(QStringLiteral("select coalesce(cast(old_%1 as text),''), coalesce(cast(new_%1 as text),'') "
                                          "from dat_history order by id desc limit 1")
                               .arg(name))
                    .at(0);
            // A column counts only if its old or new text is non-empty: old 一号 and new 新名称 give
            // qymc:一号>新名称, null before and 张三 after give glry:>张三, and a column empty on both
            // sides is left out.
            if (!values[0].isEmpty() || !values[1].isEmpty()) changes << name + ':' + values[0] + '>' + values[1];
        }
        return changes;
    }
    // Who the program's own changes are kept as: the desk's user on a file, the login role on a server.
    QString OwnName() {
        // The server keeps the session's login role; a file has no login, so the expected name is
        // the user name from the password entry of the process's user id.
        if (reg.Engine() == TEngine::Server) return other.Scalar(QStringLiteral("select session_user"));
        return QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    }
    QString OtherProgramName() {
        // On a server another program is kept as its own login role, read here from that
        // connection; on a file it is kept as a fixed name.
        return reg.Engine() == TEngine::Server ? other.Scalar(QStringLiteral("select session_user"))
                                               : QStringLiteral("其他程序");
    }
    void OpenOn(const QString &taxNo) {
        SetStatement(query, QString::fromLatin1(kListing));
        query.Open();
        // Because this is a void helper, a failed ASSERT here returns only from OpenOn, and the
        // calling test goes on.
        ASSERT_TRUE(query.Locate(QStringLiteral("qysh"), taxNo, {}));
    }
    QString Key(const QString &taxNo) {
        // The row key is the rowid on a file and the id column on a server.
        return other.Scalar(QStringLiteral("select %1 from dat where qysh='%2'")
                                .arg(reg.Engine() == TEngine::File ? "rowid" : "id", taxNo));
    }

    TempRegister reg{GetParam()};
    // reg is declared before other, so its path or connection exists when other is built from it.
    OtherProgram other{GetParam(), GetParam() == TEngine::File ? reg.Path() : reg.Connection()};
    TQuery query;
};

TEST_P(HistoryStorage, ASaveIsKeptWithItsOperationAndOnlyTheColumnsItChanged) {
    reg.AddRow(QStringLiteral("A1"), 3, 3, QStringLiteral("一号"));
    ASSERT_TRUE(HistoryKept(*DefaultDatabase()));
    OpenOn(QStringLiteral("A1"));
    qint64 op = 0;
    {
        // Every write made while change lives is kept under its op, with via entry.
        ChangeContext change(*DefaultDatabase(), ChangeVia::Entry);
        op = change.Op();
        query.Edit();
        query.FieldValues["qymc"] = QStringLiteral("新名称");
        query.FieldValues["frxm"] = QString(); // empty before and after: no change
        query.FieldValues["gmrq"] = Date();
        query.FieldValues["gmts"] = 0;
        query.Post();
    }
    const QStringList entry = Last();
    ASSERT_EQ(entry.size(), 6);
    EXPECT_EQ(other.Scalar(QStringLiteral("select count(*) from dat_history where at is null")), "0")
        << "every entry has its time";
    EXPECT_EQ(entry[kWho], OwnName());
    EXPECT_EQ(entry[kVia], "entry");
    EXPECT_EQ(entry[kOp], QString::number(op));
    EXPECT_EQ(entry[kKind], "update");
    EXPECT_EQ(entry[kRowKey], Key(QStringLiteral("A1")));
    EXPECT_EQ(entry[kQysh], "A1");
    const QStringList changes = LastChanges();
    // Three changes: qymc, gmrq and gmts. frxm stays out, and gmrq is checked only by prefix
    // because its new value is today's date.
    ASSERT_EQ(changes.size(), 3) << changes.join(' ').toStdString();
    EXPECT_EQ(changes[0], "qymc:一号>新名称");
    EXPECT_TRUE(changes[1].startsWith("gmrq:")) << changes[1].toStdString();
    EXPECT_EQ(changes[2], "gmts:3>0");

    // Once the context has gone, the program's own writes are the grid's, each an operation
    // of its own.
    query.Edit();
    query.FieldValues["glry"] = QStringLiteral("张三");
    query.Post();
    EXPECT_EQ(Last()[kVia], "grid");
    EXPECT_LT(Last()[kOp].toLongLong(), 0);
    EXPECT_EQ(LastChanges(), QStringList{QStringLiteral("glry:>张三")});
}

TEST_P(HistoryStorage, ARefusedSaveLeavesNoOperationBehindForTheNextChange) {
    reg.AddRow(QStringLiteral("A1"));
    reg.AddRow(QStringLiteral("A2"));
    OpenOn(QStringLiteral("A2"));
    bool refused = false;
    try {
        // Post throws out of the try block, so change is destroyed during unwinding; the next save
        // then must not carry its op.
        ChangeContext change(*DefaultDatabase(), ChangeVia::Entry);
        query.Edit();
        query.FieldValues["qysh"] = QStringLiteral("A1"); // the unique index refuses it
        query.Post();
    } catch (const std::exception &) {
        refused = true;
    }
    ASSERT_TRUE(refused);
    // Cancel drops the refused edit before the listing is opened again.
    query.Cancel();
    const std::size_t before = Entries().size();
    OpenOn(QStringLiteral("A2"));
    query.Edit();
    query.FieldValues["qymc"] = QStringLiteral("表格里改的");
    query.Post();
    ASSERT_EQ(Entries().size(), before + 1);
    EXPECT_EQ(Last()[kVia], "grid");
    EXPECT_LT(Last()[kOp].toLongLong(), 0);
}

TEST_P(HistoryStorage, ADatabaseToolsChangesAreKeptAsAnotherProgramS) {
    other.Exec(QStringLiteral("insert into dat (qysh, qymc, glry) values ('B1', '乙', '李四')"));
    // Read while the row exists, since after the delete nothing in dat holds its key.
    const QString key = Key(QStringLiteral("B1"));
    other.Exec(QStringLiteral("update dat set qymc='乙公司' where qysh='B1'"));
    other.Exec(QStringLiteral("delete from dat where qysh='B1'"));
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    const char *kinds[] = {"insert", "update", "delete"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i][kKind], kinds[i]);
        EXPECT_EQ(entries[i][kWho], OtherProgramName());
        EXPECT_EQ(entries[i][kVia], "other");
        EXPECT_EQ(entries[i][kOp], "") << "another program's change belongs to no operation";
        EXPECT_EQ(entries[i][kRowKey], key);
        EXPECT_EQ(entries[i][kQysh], "B1");
    }
    // On a delete the new values are all null, so each change has an empty new side.
    EXPECT_EQ(LastChanges(), (QStringList{QStringLiteral("qysh:B1>"), QStringLiteral("qymc:乙公司>"),
                                          QStringLiteral("glry:李四>")}))
        << "a deleted row's values are all kept";
}

TEST_P(HistoryStorage, TheDayCountRefreshIsNoHistoryButAPurchaseDateIs) {
    reg.AddRow(QStringLiteral("C1"), 30, 1);
    reg.AddRow(QStringLiteral("C2"), 40, 2);
    const std::size_t before = Entries().size();
    TQuery refresh;
    // Runs the day-count refresh with today's date; it writes dat but must add no entry.
    SetStatement(refresh, QString::fromLatin1(kDayCountRefresh));
    refresh.Params[0].SetAsDate(Date());
    refresh.ExecSQL();
    ASSERT_EQ(reg.Count(QStringLiteral("select 1 from dat where gmts=30")), 1) << "the refresh wrote";
    EXPECT_EQ(Entries().size(), before);
    other.Exec(reg.Engine() == TEngine::File ? QStringLiteral("update dat set gmrq=gmrq+1 where qysh='C1'")
                                             : QStringLiteral("update dat set gmrq=gmrq+1 where qysh='C1'"));
    ASSERT_EQ(Entries().size(), before + 1);
    const QStringList changes = LastChanges();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].startsWith("gmrq:")) << changes[0].toStdString();
    // On a file the refresh costs the history nothing: an update of the day count alone never
    // gets to its trigger. A server's trigger comes once a statement, however many rows it writes.
    if (reg.Engine() == TEngine::File) {
        EXPECT_FALSE(other.ReachesTheHistory(QStringLiteral("update dat set gmts=gmts+1")));
        EXPECT_TRUE(other.ReachesTheHistory(QStringLiteral("update dat set gmts=gmts+1, glry='某人'")));
    } else {
        // One trigger call for the whole statement, though it writes every row of dat.
        EXPECT_EQ(other.HistoryCalls(QStringLiteral("update dat set gmts=gmts+1, glry='某人'")), 1);
    }
}

TEST_P(HistoryStorage, AnImportIsOneOperationAndADryRunLeavesNoTrace) {
    reg.AddRow(QStringLiteral("D10000000000000"), 30, 30, QStringLiteral("旧名"));
    const std::size_t before = Entries().size();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("import.csv"));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // The first data row updates the existing D10000000000000 and the other two are new, hence one
    // update and two inserts.
    csv.write(QStringLiteral("企业税号,企业名称\nD10000000000000,新名\nD20000000000000,丁二\nD30000000000000,丁三\n").toUtf8());
    csv.close();
    ImportOptions options;
    options.today = qint64(Date().Value);
    options.dryRun = true;
    // A dry run must leave the history as it was.
    ImportRegister(*DefaultDatabase(), file, options);
    EXPECT_EQ(Entries().size(), before);

    options.dryRun = false;
    ImportRegister(*DefaultDatabase(), file, options);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), before + 3);
    QStringList kinds;
    for (std::size_t i = before; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i][kVia], "import");
        EXPECT_EQ(entries[i][kWho], OwnName());
        // All entries of one import share the op of its first entry, and that op must be positive,
        // unlike a grid save's.
        EXPECT_EQ(entries[i][kOp], entries[before][kOp]);
        kinds << entries[i][kKind];
    }
    EXPECT_GT(entries[before][kOp].toLongLong(), 0);
    // Sorted because the order of the insert and update entries is not checked.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("insert"), QStringLiteral("insert"), QStringLiteral("update")}));
    // A second import is an operation of its own.
    csv.open(QIODevice::WriteOnly);
    csv.write(QStringLiteral("企业税号,企业名称\nD40000000000000,丁四\n").toUtf8());
    csv.close();
    ImportRegister(*DefaultDatabase(), file, options);
    EXPECT_NE(Last()[kOp], entries[before][kOp]);
    // The register's own triggers are back after the import: another program's change is kept
    // as its own, and so is this program's next save.
    other.Exec(QStringLiteral("update dat set qymc='又改' where qysh='D40000000000000'"));
    // The import's via no longer applies once the import has finished: an outside change is kept
    // as other, and the next save as grid.
    EXPECT_EQ(Last()[kVia], "other");
    OpenOn(QStringLiteral("D40000000000000"));
    query.Edit();
    query.FieldValues["qymc"] = QStringLiteral("再改");
    query.Post();
    EXPECT_EQ(Last()[kVia], "grid");
    EXPECT_EQ(Last()[kWho], OwnName());
}

TEST_P(HistoryStorage, EntriesOlderThanTheDaysAreDropped) {
    for (const char *taxNo : {"E1", "E2", "E3"})
        other.Exec(QStringLiteral("insert into dat (qysh) values ('%1')").arg(QLatin1String(taxNo)));
    const bool file = reg.Engine() == TEngine::File;
    // Each string gives a time the given number of days before now. QString::arg fills only %1,
    // since %Y, %m and the others have no digit.
    const QString ago = file ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S','now','localtime','-%1 days')")
                             : QStringLiteral("now() - interval '%1 days'");
    other.Exec(QStringLiteral("update dat_history set at=%1 where qysh='E1'").arg(ago.arg(401)));
    other.Exec(QStringLiteral("update dat_history set at=%1 where qysh='E2'").arg(ago.arg(399)));
    // E1, at 401 days, is older than 400 and goes; E2, at 399, and E3, written now, stay.
    DropOldHistory(*DefaultDatabase(), 400);
    std::vector<QStringList> left = other.Rows(QStringLiteral("select qysh from dat_history order by id"));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0][0], "E2");
    EXPECT_EQ(left[1][0], "E3");
    // With 1 day, E2 at 399 days goes too, and only E3, written just now, is left.
    DropOldHistory(*DefaultDatabase(), 1);
    left = other.Rows(QStringLiteral("select qysh from dat_history order by id"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0][0], "E3");
}

RUN_ON_EACH_ENGINE(HistoryStorage);

} // namespace
