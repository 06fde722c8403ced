#include "history/history_schema.h"

// Written by the function's owner (security definer), so an officer who may change `dat` needs
// no right on the history; `who` is the login role all the same. The function swallows every
// failure of its own: a history table damaged or gone costs the entry, never the change. The
// context comes from this session's settings, which another program never sets: `ruvo.via`
// names what the session's changes are made by when nothing else does, and a change of its own
// (its transaction) is numbered below zero; `ruvo.named` ("via:op") names an operation, which
// takes the first transaction that changes `dat` after it was set (`ruvo.named_tx`) and ends
// with it, so that a save needs no second word to the server to end its operation.
// Every change is written a statement at a time, from the statement's transition tables: an
// import's batch of a few hundred rows costs one run of the function, where a trigger for each
// row would cost each row its own insert into the history. An update whose six columns stayed
// as they were (the day's refresh, which sets the day count alone) writes nothing; a server
// cannot fire a trigger with transition tables only for some columns, so the refresh's steps
// still reach the function, which finds nothing to write (measured: no cost to the refresh).
const char kServerHistorySchema[] = R"(
CREATE TABLE IF NOT EXISTS dat_history (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  at timestamptz DEFAULT now(),
  who text DEFAULT session_user,
  via text DEFAULT 'other',
  op bigint,
  kind text,
  row_key bigint,
  qysh varchar(20),
  old_qysh varchar(20), new_qysh varchar(20),
  old_qymc varchar(80), new_qymc varchar(80),
  old_frxm varchar(20), new_frxm varchar(20),
  old_lxdh varchar(30), new_lxdh varchar(30),
  old_gmrq date, new_gmrq date,
  old_gmts integer, new_gmts integer,
  old_glry varchar(20), new_glry varchar(20));
CREATE INDEX IF NOT EXISTS dat_history_row ON dat_history (row_key);
CREATE INDEX IF NOT EXISTS dat_history_qysh ON dat_history (lower(qysh));
CREATE INDEX IF NOT EXISTS dat_history_at ON dat_history (at);
CREATE OR REPLACE FUNCTION ruvo_dat_history() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path FROM CURRENT AS $f$
DECLARE change_via text; change_op bigint; named text; bound text;
BEGIN
  BEGIN
    named := nullif(current_setting('ruvo.named', true), '');
    IF named IS NOT NULL THEN
      bound := nullif(current_setting('ruvo.named_tx', true), '');
      IF bound IS NULL THEN
        bound := txid_current()::text;
        PERFORM set_config('ruvo.named_tx', bound, false);
      END IF;
      IF bound = txid_current()::text THEN
        change_via := split_part(named, ':', 1);
        change_op := split_part(named, ':', 2)::bigint;
      ELSE
        PERFORM set_config('ruvo.named', '', false);
        named := NULL;
      END IF;
    END IF;
    IF named IS NULL THEN
      change_via := coalesce(nullif(current_setting('ruvo.via', true), ''), 'other');
      change_op := CASE WHEN change_via <> 'other' THEN -txid_current() END;
    END IF;
    IF TG_OP = 'INSERT' THEN
      INSERT INTO dat_history (who,via,op,kind,row_key,qysh,
        new_qysh,new_qymc,new_frxm,new_lxdh,new_gmrq,new_gmts,new_glry)
      SELECT session_user, change_via, change_op, 'insert', n.id, n.qysh,
        n.qysh, n.qymc, n.frxm, n.lxdh, n.gmrq, n.gmts, n.glry FROM new_rows n;
    ELSIF TG_OP = 'UPDATE' THEN
      INSERT INTO dat_history (who,via,op,kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,
        old_frxm,new_frxm,old_lxdh,new_lxdh,old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry)
      SELECT session_user, change_via, change_op, 'update', n.id, n.qysh,
        CASE WHEN o.qysh IS DISTINCT FROM n.qysh THEN o.qysh END,
        CASE WHEN o.qysh IS DISTINCT FROM n.qysh THEN n.qysh END,
        CASE WHEN o.qymc IS DISTINCT FROM n.qymc THEN o.qymc END,
        CASE WHEN o.qymc IS DISTINCT FROM n.qymc THEN n.qymc END,
        CASE WHEN o.frxm IS DISTINCT FROM n.frxm THEN o.frxm END,
        CASE WHEN o.frxm IS DISTINCT FROM n.frxm THEN n.frxm END,
        CASE WHEN o.lxdh IS DISTINCT FROM n.lxdh THEN o.lxdh END,
        CASE WHEN o.lxdh IS DISTINCT FROM n.lxdh THEN n.lxdh END,
        CASE WHEN o.gmrq IS DISTINCT FROM n.gmrq THEN o.gmrq END,
        CASE WHEN o.gmrq IS DISTINCT FROM n.gmrq THEN n.gmrq END,
        CASE WHEN o.gmts IS DISTINCT FROM n.gmts THEN o.gmts END,
        CASE WHEN o.gmts IS DISTINCT FROM n.gmts THEN n.gmts END,
        CASE WHEN o.glry IS DISTINCT FROM n.glry THEN o.glry END,
        CASE WHEN o.glry IS DISTINCT FROM n.glry THEN n.glry END
      FROM old_rows o JOIN new_rows n ON n.id = o.id
      WHERE (o.qysh, o.qymc, o.frxm, o.lxdh, o.gmrq, o.glry)
        IS DISTINCT FROM (n.qysh, n.qymc, n.frxm, n.lxdh, n.gmrq, n.glry);
    ELSE
      INSERT INTO dat_history (who,via,op,kind,row_key,qysh,
        old_qysh,old_qymc,old_frxm,old_lxdh,old_gmrq,old_gmts,old_glry)
      SELECT session_user, change_via, change_op, 'delete', o.id, o.qysh,
        o.qysh, o.qymc, o.frxm, o.lxdh, o.gmrq, o.gmts, o.glry FROM old_rows o;
    END IF;
  EXCEPTION WHEN OTHERS THEN
    NULL;
  END;
  RETURN NULL;
END $f$;
DROP TRIGGER IF EXISTS dat_history_inserted ON dat;
DROP TRIGGER IF EXISTS dat_history_updated ON dat;
DROP TRIGGER IF EXISTS dat_history_deleted ON dat;
CREATE TRIGGER dat_history_inserted AFTER INSERT ON dat REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_history();
CREATE TRIGGER dat_history_updated AFTER UPDATE ON dat REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_history();
CREATE TRIGGER dat_history_deleted AFTER DELETE ON dat REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_history();
)";
