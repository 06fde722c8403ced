#pragma once

// Every statement the program runs against the register, exactly as it runs them.

// Today's date minus each row's purchase date, in days; `date` is bound to today.
inline constexpr char kDayCountRefresh[] = "update dat set gmts=(gmrq-:date)*-1";
inline constexpr char kOver55Count[] = "select qysh from dat where gmts>55";
inline constexpr char kOver50Count[] = "select qysh from dat where gmts>50";
// The rows carrying one tax number; the number is bound, never written into the text.
inline constexpr char kDuplicateCount[] = "select qysh from dat where qysh=:qysh";
// The columns the entry row writes, of the rows carrying one tax number.
inline constexpr char kEntryRowColumns[] = "select qysh,qymc,frxm,gmrq,glry from dat where qysh=:qysh";
inline constexpr char kOrderedListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq";
inline constexpr char kUnorderedListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat";
