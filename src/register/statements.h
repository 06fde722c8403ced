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

// The same for one officer's enterprises (`glry` is bound to the officer's name): the counts
// of the alert level and the alert view's listing.
inline constexpr char kOfficerOver55Count[] = "select qysh from dat where gmts>55 and glry=:glry";
inline constexpr char kOfficerOver50Count[] = "select qysh from dat where gmts>50 and glry=:glry";
inline constexpr char kOfficerOrderedListing[] =
    "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat where glry=:glry order by gmrq";
// The officers the register names.
inline constexpr char kOfficerNames[] = "select distinct glry from dat where glry<>''";
