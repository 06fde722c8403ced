#include "history/history_schema.h"

// The entry's time is the desk's local time, as text that sorts as it reads.
const char kFileHistorySchema[] = R"(
CREATE TABLE IF NOT EXISTS dat_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at TEXT DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime')),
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
CREATE INDEX IF NOT EXISTS dat_history_qysh ON dat_history (qysh COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS dat_history_at ON dat_history (at);
)";

const char kFileHistoryDropTriggers[] = R"(
DROP TRIGGER IF EXISTS dat_history_inserted;
DROP TRIGGER IF EXISTS dat_history_updated;
DROP TRIGGER IF EXISTS dat_history_deleted;
)";

// `is not` compares empty values as equal, so a column left empty is no change.
const char kFileHistoryTriggers[] = R"(
DROP TRIGGER IF EXISTS dat_history_inserted;
DROP TRIGGER IF EXISTS dat_history_updated;
DROP TRIGGER IF EXISTS dat_history_deleted;
CREATE TRIGGER dat_history_inserted AFTER INSERT ON dat BEGIN
  INSERT INTO dat_history (kind,row_key,qysh,new_qysh,new_qymc,new_frxm,new_lxdh,new_gmrq,new_gmts,new_glry)
  VALUES ('insert',new.rowid,new.qysh,new.qysh,new.qymc,new.frxm,new.lxdh,new.gmrq,new.gmts,new.glry);
END;
CREATE TRIGGER dat_history_updated AFTER UPDATE ON dat
WHEN old.qysh IS NOT new.qysh OR old.qymc IS NOT new.qymc OR old.frxm IS NOT new.frxm
  OR old.lxdh IS NOT new.lxdh OR old.gmrq IS NOT new.gmrq OR old.glry IS NOT new.glry
  OR old.rowid IS NOT new.rowid
BEGIN
  INSERT INTO dat_history (kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,old_frxm,new_frxm,
    old_lxdh,new_lxdh,old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry)
  VALUES ('update',new.rowid,new.qysh,
    CASE WHEN old.qysh IS NOT new.qysh THEN old.qysh END, CASE WHEN old.qysh IS NOT new.qysh THEN new.qysh END,
    CASE WHEN old.qymc IS NOT new.qymc THEN old.qymc END, CASE WHEN old.qymc IS NOT new.qymc THEN new.qymc END,
    CASE WHEN old.frxm IS NOT new.frxm THEN old.frxm END, CASE WHEN old.frxm IS NOT new.frxm THEN new.frxm END,
    CASE WHEN old.lxdh IS NOT new.lxdh THEN old.lxdh END, CASE WHEN old.lxdh IS NOT new.lxdh THEN new.lxdh END,
    CASE WHEN old.gmrq IS NOT new.gmrq THEN old.gmrq END, CASE WHEN old.gmrq IS NOT new.gmrq THEN new.gmrq END,
    CASE WHEN old.gmts IS NOT new.gmts THEN old.gmts END, CASE WHEN old.gmts IS NOT new.gmts THEN new.gmts END,
    CASE WHEN old.glry IS NOT new.glry THEN old.glry END, CASE WHEN old.glry IS NOT new.glry THEN new.glry END);
END;
CREATE TRIGGER dat_history_deleted AFTER DELETE ON dat BEGIN
  INSERT INTO dat_history (kind,row_key,qysh,old_qysh,old_qymc,old_frxm,old_lxdh,old_gmrq,old_gmts,old_glry)
  VALUES ('delete',old.rowid,old.qysh,old.qysh,old.qymc,old.frxm,old.lxdh,old.gmrq,old.gmts,old.glry);
END;
)";

// A trigger of the register's own cannot read this connection's table (it is resolved in the
// register's schema, and another program has no such table), so the register's triggers write
// "another program" and this connection's own trigger puts its names on the entry just written.
// A change outside a named operation is one of its own, numbered below zero.
const char kFileChangeContext[] = R"(
CREATE TEMP TABLE IF NOT EXISTS ruvo_change (who TEXT, via TEXT, op INTEGER);
CREATE TEMP TRIGGER IF NOT EXISTS ruvo_change_named AFTER INSERT ON main.dat_history BEGIN
  UPDATE dat_history SET (who,via,op)=(SELECT who,via,coalesce(op,-new.id) FROM temp.ruvo_change) WHERE id=new.id;
END;
)";
