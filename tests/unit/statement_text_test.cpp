/*
 * Tests the statement-text parsing TQuery relies on. ParseParamMarkers replaces each :name outside
 * quotes and comments with a positional ? and lists the names in order of appearance. A TQuery
 * rebuilds its Params whenever its SQL lines change. ParseSingleTableSelect recognises
 * single-table selects that can be edited by rowid and says whether they are ordered.
 */
#include "db/query.h"
#include "db/statement_text.h"

#include <gtest/gtest.h>

namespace {

using db_detail::ParseParamMarkers;
using db_detail::ParseSingleTableSelect;

TEST(ParamMarkers, OnePositionalMarkerPerColonNameOutsideQuotes) {
    struct Case {
        const char *sql;
        const char *engineSql;
        // One entry per marker, so ":x" used twice lists "x" twice.
        QStringList names;
    } cases[] = {
        {"update dat set gmts=(gmrq-:date)*-1", "update dat set gmts=(gmrq-?)*-1", {"date"}},
        {"select qysh from dat where qysh=:qysh", "select qysh from dat where qysh=?", {"qysh"}},
        {"select * from t where a=:x or b=:x", "select * from t where a=? or b=?", {"x", "x"}},
        {"select ':no' from t where a=':no''t' and b=:yes",
         "select ':no' from t where a=':no''t' and b=?",
         {"yes"}},
        {"select \"a:b\" from t -- :c\nwhere d=:e", "select \"a:b\" from t -- :c\nwhere d=?", {"e"}},
        {"select a::int from t", "select a::int from t", {}},
        {"select a from t where b = :", "select a from t where b = :", {}},
    };
    for (const Case &c : cases) {
        const auto marked = ParseParamMarkers(QString::fromUtf8(c.sql));
        EXPECT_EQ(marked.engineSql, QString::fromUtf8(c.engineSql)) << c.sql;
        EXPECT_EQ(marked.paramNames, c.names) << c.sql;
    }
}

TEST(ParamMarkers, ChangingTheTextRebuildsTheParameters) {
    TQuery query;
    query.SQL->Add(QStringLiteral("update dat set gmts=(gmrq-:date)*-1"));
    ASSERT_EQ(query.Params.Count(), 1);
    EXPECT_EQ(query.Params[0].Name(), QStringLiteral("date"));
    // Clearing the text drops every parameter. New text then gives one parameter per marker.
    query.SQL->Clear();
    EXPECT_EQ(query.Params.Count(), 0);
    query.SQL->Add(QStringLiteral("select qysh from dat where qysh=:qysh and glry=:glry"));
    EXPECT_EQ(query.Params.Count(), 2);
    // Name lookup ignores letter case, and a name not in the current text throws EDatabaseError.
    EXPECT_EQ(query.Params.ParamByName(QStringLiteral("GLRY")).Name(), QStringLiteral("glry"));
    EXPECT_THROW(query.Params.ParamByName(QStringLiteral("date")), EDatabaseError);
}

TEST(SingleTableSelect, RecognisesWhatCanBeEditedByRowid) {
    struct Case {
        const char *sql;
        bool live;
        const char *table;
        bool ordered;
    } cases[] = {
        {"select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq", true, "dat", true},
        {"select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat", true, "dat", false},
        {"SELECT * FROM dat WHERE gmts>? ORDER BY qysh;", true, "dat", true},
        {"select qysh from dat where qysh=?", true, "dat", false},
        {"select count(*) from dat", false, "", false},
        {"select a.qysh from dat a join dat b on a.qysh=b.qysh", false, "", false},
        {"select qysh from dat where qysh in (select qysh from dat)", false, "", false},
        {"select distinct qysh from dat", false, "", false},
        {"select qysh from dat group by qysh", false, "", false},
        {"update dat set gmts=0", false, "", false},
    };
    for (const Case &c : cases) {
        const auto select = ParseSingleTableSelect(QString::fromUtf8(c.sql));
        // Counts, joins, subqueries, distinct, group by and non-select statements all give no
        // value. Upper-case keywords, a trailing semicolon and a bound marker in where are still
        // recognised.
        ASSERT_EQ(select.has_value(), c.live) << c.sql;
        if (!select) continue;
        EXPECT_EQ(select->table, QString::fromUtf8(c.table)) << c.sql;
        // ordered is true exactly for the two cases with an order by clause.
        EXPECT_EQ(select->ordered, c.ordered) << c.sql;
    }
}

} // namespace
