#include "history/history_schema.h"

#include <QString>

// One index, by the row: every entry a change writes costs as little as it can. The numbering
// needs no AUTOINCREMENT, since only the oldest entries are ever dropped.
const char kFileHistorySchema[] = R"(
CREATE TABLE IF NOT EXISTS dat_history (
  id INTEGER PRIMARY KEY,
  at TEXT,
  who TEXT DEFAULT '其他程序',
  via TEXT DEFAULT 'other',
  op INTEGER,
  kind TEXT,
  row_key INTEGER,
  qysh TEXT,
  old_qysh TEXT, new_qysh TEXT,
  old_qymc TEXT, new_qymc TEXT,
  old_frxm TEXT, new_frxm TEXT,
  old_lxdh TEXT, new_lxdh TEXT,
  old_gmrq DATE, new_gmrq DATE,
  old_gmts INTEGER, new_gmts INTEGER,
  old_glry TEXT, new_glry TEXT);
CREATE INDEX IF NOT EXISTS dat_history_row ON dat_history (row_key);
)";

const char kFileHistoryDropTriggers[] = R"(
DROP TRIGGER IF EXISTS dat_history_inserted;
DROP TRIGGER IF EXISTS dat_history_updated;
DROP TRIGGER IF EXISTS dat_history_deleted;
DROP TRIGGER IF EXISTS dat_history_dated;
)";

namespace {

constexpr char kInsertedColumns[] = "kind,row_key,qysh,new_qysh,new_qymc,new_frxm,new_lxdh,new_gmrq,new_gmts,new_glry";
constexpr char kInsertedValues[] =
    "'insert',new.rowid,new.qysh,new.qysh,new.qymc,new.frxm,new.lxdh,new.gmrq,new.gmts,new.glry";
constexpr char kUpdatedColumns[] = "kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,old_frxm,new_frxm,"
                                   "old_lxdh,new_lxdh,old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry";
// `is not` compares empty values as equal, so a column left empty is no change.
constexpr char kUpdatedValues[] = R"('update',new.rowid,new.qysh,
    CASE WHEN old.qysh IS NOT new.qysh THEN old.qysh END, CASE WHEN old.qysh IS NOT new.qysh THEN new.qysh END,
    CASE WHEN old.qymc IS NOT new.qymc THEN old.qymc END, CASE WHEN old.qymc IS NOT new.qymc THEN new.qymc END,
    CASE WHEN old.frxm IS NOT new.frxm THEN old.frxm END, CASE WHEN old.frxm IS NOT new.frxm THEN new.frxm END,
    CASE WHEN old.lxdh IS NOT new.lxdh THEN old.lxdh END, CASE WHEN old.lxdh IS NOT new.lxdh THEN new.lxdh END,
    CASE WHEN old.gmrq IS NOT new.gmrq THEN old.gmrq END, CASE WHEN old.gmrq IS NOT new.gmrq THEN new.gmrq END,
    CASE WHEN old.gmts IS NOT new.gmts THEN old.gmts END, CASE WHEN old.gmts IS NOT new.gmts THEN new.gmts END,
    CASE WHEN old.glry IS NOT new.glry THEN old.glry END, CASE WHEN old.glry IS NOT new.glry THEN new.glry END)";
// Only an update naming a column an entry is about reaches the trigger: the day's refresh, which
// sets the day count alone, is not slowed by the history at all. (SQLite matches the names as
// written in the statement, hence the key's three names.)
constexpr char kUpdatedOf[] = "UPDATE OF qysh,qymc,frxm,lxdh,gmrq,glry,rowid,oid,_rowid_";
constexpr char kUpdatedWhen[] = R"(
WHEN old.qysh IS NOT new.qysh OR old.qymc IS NOT new.qymc OR old.frxm IS NOT new.frxm
  OR old.lxdh IS NOT new.lxdh OR old.gmrq IS NOT new.gmrq OR old.glry IS NOT new.glry
  OR old.rowid IS NOT new.rowid)";
constexpr char kDeletedColumns[] = "kind,row_key,qysh,old_qysh,old_qymc,old_frxm,old_lxdh,old_gmrq,old_gmts,old_glry";
constexpr char kDeletedValues[] =
    "'delete',old.rowid,old.qysh,old.qysh,old.qymc,old.frxm,old.lxdh,old.gmrq,old.gmts,old.glry";

// An entry comes without its time, which the last trigger gives it: the desk's local time, as
// text that sorts as it reads. (This program's connection gives the time of its operation
// itself, read once rather than once a row.)
constexpr char kDated[] = R"(
CREATE TRIGGER dat_history_dated AFTER INSERT ON dat_history WHEN new.at IS NULL BEGIN
  UPDATE dat_history SET at=strftime('%Y-%m-%d %H:%M:%S','now','localtime') WHERE id=new.id;
END;
)";

} // namespace

QString FileRowTriggers() {
    const QString create = QStringLiteral("CREATE TRIGGER dat_history_%1 AFTER %2 ON dat%3 BEGIN\n  ");
    const QString write = QStringLiteral("INSERT INTO dat_history (%1)\n  VALUES (%2);\nEND;\n");
    auto trigger = [&](const char *name, const char *event, const char *when, const char *columns,
                       const char *values) {
        return create.arg(QLatin1String(name), QLatin1String(event), QLatin1String(when)) +
               write.arg(QLatin1String(columns), QLatin1String(values));
    };
    return trigger("inserted", "INSERT", "", kInsertedColumns, kInsertedValues) +
           trigger("updated", kUpdatedOf, kUpdatedWhen, kUpdatedColumns, kUpdatedValues) +
           trigger("deleted", "DELETE", "", kDeletedColumns, kDeletedValues);
}

QString FileHistoryTriggers() {
    return QString::fromLatin1(kFileHistoryDropTriggers) + FileRowTriggers() + QString::fromLatin1(kDated);
}

// A trigger of the register's own cannot read this connection's table (it is resolved in the
// register's schema, and another program has no such table). So the register's triggers write
// "another program", and this connection's own trigger writes the entry in its place with
// this program's names, leaving the register's version unwritten. A change outside a named
// operation is one of its own, numbered below zero.
const char kFileChangeContext[] = R"(
CREATE TEMP TABLE IF NOT EXISTS ruvo_change (who TEXT, via TEXT, op INTEGER, at TEXT);
DROP TRIGGER IF EXISTS temp.ruvo_change_named;
CREATE TEMP TRIGGER ruvo_change_named BEFORE INSERT ON main.dat_history
WHEN new.via='other' AND EXISTS (SELECT 1 FROM temp.ruvo_change) BEGIN
  INSERT INTO dat_history (at,who,via,op,kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,old_frxm,new_frxm,
    old_lxdh,new_lxdh,old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry)
  SELECT c.at, c.who, c.via, coalesce(c.op, -(SELECT coalesce(max(id), 0) + 1 FROM dat_history)),
    new.kind,new.row_key,new.qysh,new.old_qysh,new.new_qysh,new.old_qymc,new.new_qymc,new.old_frxm,new.new_frxm,
    new.old_lxdh,new.new_lxdh,new.old_gmrq,new.new_gmrq,new.old_gmts,new.new_gmts,new.old_glry,new.new_glry
  FROM temp.ruvo_change c LIMIT 1;
  SELECT RAISE(IGNORE);
END;
)";
