#pragma once

#include <QString>

// The history table `dat_history` beside `dat`, and the engine's triggers that write it, in
// each engine's SQL. An entry holds when, who, by what (`via`), the operation it was part of
// (`op`), the kind of change, the row's key, the row's tax number, and the old and new values
// of the columns the change touched (both empty for a column it left alone). An update that
// changes only the day count `gmts` is no entry.

// The columns an entry has, in order.
inline constexpr char kHistoryColumns[] =
    "id,at,who,via,op,kind,row_key,qysh,old_qysh,new_qysh,old_qymc,new_qymc,old_frxm,new_frxm,"
    "old_lxdh,new_lxdh,old_gmrq,new_gmrq,old_gmts,new_gmts,old_glry,new_glry";
inline constexpr int kHistoryColumnCount = 22;

// The table, its indexes and the triggers on `dat` (file): made when missing, the triggers
// replaced whole.
extern const char kFileHistorySchema[];
QString FileHistoryTriggers();
extern const char kFileHistoryDropTriggers[];
// The three triggers on `dat` (file).
QString FileRowTriggers();
// This connection's part (file): who and what is changing, read by a trigger of this
// connection alone that names the entries the register's triggers write.
extern const char kFileChangeContext[];

// The same on a server: the table, and one trigger function that never lets a history it
// cannot write stop a change of `dat`.
extern const char kServerHistorySchema[];
