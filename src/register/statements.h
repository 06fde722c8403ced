#pragma once

// Every statement the program runs against the register, exactly as it runs them.

// Today's date minus each row's purchase date, in days; `date` is bound to today. Only rows
// whose count is not that already are written, so a second run on the same day writes nothing
// (and wakes no other officer's program). Its text also names the refresh for the lock that lets
// one program of an office run it at a time, whichever version of the program that is.
inline constexpr char kDayCountRefresh[] =
    "update dat set gmts=(gmrq-:date)*-1 where gmts is distinct from (gmrq-:date)*-1";
// The same in steps by key, for a register others write at the same time (TSteppedUpdate):
// the rows whose key is past :lo and up to :hi; and the keys the steps run between.
inline constexpr char kDayCountRefreshStep[] =
    "update dat set gmts=(gmrq-:date)*-1 where rowid>:lo and rowid<=:hi and gmts is distinct from (gmrq-:date)*-1";
inline constexpr char kDayCountKeys[] = "select min(rowid),max(rowid) from dat";
inline constexpr char kOver55Count[] = "select qysh from dat where gmts>55";
inline constexpr char kOver50Count[] = "select qysh from dat where gmts>50";
// The rows carrying one tax number; the number is bound, never written into the text.
inline constexpr char kDuplicateCount[] = "select qysh from dat where qysh=:qysh";
// The columns the entry row writes, of the rows carrying one tax number.
inline constexpr char kEntryRowColumns[] = "select qysh,qymc,frxm,gmrq,glry from dat where qysh=:qysh";
inline constexpr char kOrderedListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq";
inline constexpr char kUnorderedListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat";

// The same for one officer's enterprises (the name is bound): the counts of the alert level and
// the alert view's listing. A name is compared as the officer sees it, without the spaces at
// either end an import may keep, through the same expression the officer index holds.
#define RUVO_OFFICER "trim(glry)"
inline constexpr char kOfficerOver55Count[] = "select qysh from dat where " RUVO_OFFICER "=:glry and gmts>55";
inline constexpr char kOfficerOver50Count[] = "select qysh from dat where " RUVO_OFFICER "=:glry and gmts>50";
inline constexpr char kOfficerOrderedListing[] =
    "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat where " RUVO_OFFICER "=:glry order by gmrq";
// The names the register carries, each once, in the index's order: one probe of the officer
// index per name rather than a read of every row.
inline constexpr char kOfficerNames[] =
    "with recursive n(glry) as (select min(" RUVO_OFFICER ") from dat where " RUVO_OFFICER ">'' "
    "union all select (select min(" RUVO_OFFICER ") from dat where " RUVO_OFFICER ">n.glry) from n "
    "where n.glry is not null) select glry from n where glry is not null";
// The index the counts, the alert view and the names are read through, on both engines.
inline constexpr char kOfficerIndexName[] = "dat_officer";
inline constexpr char kOfficerIndex[] = "CREATE INDEX dat_officer ON dat (" RUVO_OFFICER ", gmts)";
#undef RUVO_OFFICER
