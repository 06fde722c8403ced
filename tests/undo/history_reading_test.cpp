// A row's history as the grid's "修改记录…" reads it, on a file and on a server: the row's own
// entries and its tax number's, newest first, named in Chinese; a register without history says so.
#include "undo_register.h"

#include "history/keep_history.h"
#include "register/change_undo.h"
#include "register/history_entries.h"
#include "sysutils/datetime.h"


namespace {

// Reads history through ReadHistory on the program's connection, while the changes are made by
// Save, Import and the colleague.
class HistoryReading : public UndoRegister {
  protected:
    // On a file the row key is SQLite's rowid, and on a server it is the `id` column. The tax
    // number is pasted into the SQL text, so it must not contain a quote.
    qint64 KeyOf(const QString &taxNo) {
        return colleague.Scalar(QStringLiteral("select %1 from dat where qysh='%2'")
                                    .arg(GetParam() == TEngine::File ? "rowid" : "id", taxNo))
            .toLongLong();
    }
    // Each entry as "way kind field:old>new ...", in the order read.
    static QStringList Described(const std::vector<HistoryEntry> &entries) {
        // Unchanged columns are left out, and so is the kHistoryCountColumn column even when it
        // changed, so an expected line does not list it.
        QStringList lines;
        for (const HistoryEntry &entry : entries) {
            QString line = HistoryViaText(entry.via) + QLatin1Char(' ') + HistoryKindText(entry.kind);
            for (int c = 0; c < kHistoryValueCount; ++c)
                if (entry.Changed(c) && c != kHistoryCountColumn)
                    line += QStringLiteral(" %1:%2>%3").arg(HistoryColumnTitle(c), HistoryValueText(c, entry.oldValues[c]),
                                                         HistoryValueText(c, entry.newValues[c]));
            lines << line;
        }
        return lines;
    }
};

TEST_P(HistoryReading, ARowsEntriesNewestFirstByEveryWayInChinese) {
    // 91X is another enterprise whose entries must not appear. Then one Entry save, one Grid save
    // and one import each change a single field of 91A.
    ColleagueAdds(QStringLiteral("91A000000000000"), QStringLiteral("甲"), 2);
    ColleagueAdds(QStringLiteral("91X"), QStringLiteral("别户"), 2);
    Save(ChangeVia::Entry, QStringLiteral("update dat set qymc=:qymc where qysh=:qysh"),
         {QStringLiteral("甲一"), QStringLiteral("91A000000000000")});
    Save(ChangeVia::Grid, QStringLiteral("update dat set glry=:glry where qysh=:qysh"),
         {QStringLiteral("王五"), QStringLiteral("91A000000000000")});
    Import(QStringLiteral("企业税号,法人姓名\n91A000000000000,张三\n").toUtf8());

    // The filter names the row by its key and by its tax number.
    const HistoryFilter filter{KeyOf(QStringLiteral("91A000000000000")), QStringLiteral("91A000000000000"), true};
    const std::vector<HistoryEntry> entries = ReadHistory(*DefaultDatabase(), filter);
    const QString date = DateToStr(TDateTime(Date().Value - 2));
    // Newest first: the import, the grid, the entry row, then the colleague's insert. The insert
    // lists each value it set, with an empty old side.
    EXPECT_EQ(Described(entries),
              (QStringList{QStringLiteral("导入 修改 法人姓名:>张三"), QStringLiteral("表格 修改 管理人员:>王五"),
                           QStringLiteral("录入行 修改 企业名称:甲>甲一"),
                           QStringLiteral("其他程序 新增 企业税号:>91A000000000000 企业名称:>甲 购买日期:>%1").arg(date)}));
    ASSERT_EQ(entries.size(), 4u);
    // The oldest entry is the colleague's insert, so it is kept under ToolName().
    EXPECT_EQ(entries[3].who, ToolName());
    for (const HistoryEntry &entry : entries) {
        EXPECT_TRUE(entry.at.isValid());
        // Every entry has a valid time within two minutes of now; HistoryTimeText shows it when
        // this fails.
        EXPECT_LE(std::abs(entry.at.secsTo(QDateTime::currentDateTime())), 120) << HistoryTimeText(entry.at).toStdString();
    }
}

TEST_P(HistoryReading, AnEnterprisesEntriesFollowItsTaxNumberAcrossAChangeOfIt) {
    ColleagueAdds(QStringLiteral("91A000000000000"), QStringLiteral("甲"), 2);
    // The key is taken before the number changes and stays the row's after it.
    const qint64 key = KeyOf(QStringLiteral("91A000000000000"));
    Save(ChangeVia::Grid, QStringLiteral("update dat set qysh=:qysh where qysh=:old"),
         {QStringLiteral("91Z000000000000"), QStringLiteral("91A000000000000")});
    HistoryFilter byOldNumber;
    byOldNumber.taxNo = QStringLiteral("91a000000000000");
    // The old number in lower case still finds both entries: the insert and the change of number.
    EXPECT_EQ(ReadHistory(*DefaultDatabase(), byOldNumber).size(), 2u);
    HistoryFilter byRow;
    byRow.rowKey = key;
    byRow.taxNo = QStringLiteral("91Z000000000000");
    // The row key together with the new number finds the same two entries.
    EXPECT_EQ(ReadHistory(*DefaultDatabase(), byRow).size(), 2u);
    HistoryFilter other;
    other.taxNo = QStringLiteral("91B000000000000");
    // A number that was never in the register gives no entries, not an error.
    EXPECT_TRUE(ReadHistory(*DefaultDatabase(), other).empty());
}

// A file gives a new row the key of the last row deleted: that row's entries are not the new one's.
TEST_P(HistoryReading, AKeyAnotherEnterpriseHadBeforeIsNotPartOfARowsHistory) {
    ColleagueAdds(QStringLiteral("91X000000000000"), QStringLiteral("别户"), 2);
    ColleagueAdds(QStringLiteral("91A000000000000"), QStringLiteral("甲"), 2);
    const qint64 before = KeyOf(QStringLiteral("91A000000000000"));
    colleague.Exec(QStringLiteral("delete from dat where qysh='91A000000000000'"));
    ColleagueAdds(QStringLiteral("91B000000000000"), QStringLiteral("乙"), 2);
    const qint64 key = KeyOf(QStringLiteral("91B000000000000"));
    // Only a file is required to reuse the key; on a server the key may differ and the test still
    // holds.
    if (GetParam() == TEngine::File) ASSERT_EQ(key, before) << "the file gave the key again";
    const HistoryFilter filter{key, QStringLiteral("91B000000000000"), true};
    const std::vector<HistoryEntry> entries = ReadHistory(*DefaultDatabase(), filter);
    // Only 91B's insert: 91A's insert and delete share the key but not the tax number, so they are
    // not taken.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, QStringLiteral("insert"));
    EXPECT_EQ(entries[0].qysh, QStringLiteral("91B000000000000"));
    // The deleted enterprise's entries are still read by its tax number.
    HistoryFilter byNumber;
    byNumber.taxNo = QStringLiteral("91A000000000000");
    // 91A's two entries, its insert and its delete.
    EXPECT_EQ(ReadHistory(*DefaultDatabase(), byNumber).size(), 2u);
}

TEST_P(HistoryReading, ARegisterWithoutHistoryIsSaidToHaveNone) {
    ColleagueAdds(QStringLiteral("91A000000000000"), QStringLiteral("甲"), 2);
    Save(ChangeVia::Entry, QStringLiteral("update dat set qymc=:qymc where qysh=:qysh"),
         {QStringLiteral("甲一"), QStringLiteral("91A000000000000")});
    // Gone, and the register opened again by a role that may not make it anew.
    if (GetParam() == TEngine::File)
        colleague.Exec(QStringLiteral("drop trigger dat_history_inserted; drop trigger dat_history_updated; "
                                      "drop trigger dat_history_deleted; drop table dat_history"));
    else
        colleague.Exec(QStringLiteral("drop table dat_history cascade"));
    // The read-only register is what keeps the program from making the history table again when it
    // opens.
    reg.MakeReadOnly();
    // Without the table nothing is offered: no history to read, none kept, and no save or import
    // to undo, although a save was made before the drop.
    EXPECT_FALSE(HistoryReadable(*DefaultDatabase()));
    EXPECT_FALSE(HistoryKept(*DefaultDatabase()));
    EXPECT_FALSE(UndoableSave(*DefaultDatabase()).has_value());
    EXPECT_FALSE(UndoableImport(*DefaultDatabase()).has_value());
}

RUN_ON_EACH_ENGINE(HistoryReading);

} // namespace
