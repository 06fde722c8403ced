/*
 * Table-driven tests of ToServerSql, which turns statements written for the file engine into the
 * server's spelling and reports the result's parameter count and whether it selects all columns.
 * Each DialectCase gives the input, the exact expected text and the expected count, and one
 * parameterised test checks both. A separate test checks the selectsAll flag.
 */
#include "db/server/server_dialect.h"

#include <gtest/gtest.h>

namespace {

using db_detail::ToServerSql;

struct DialectCase {
    const char *sql;
    const char *server;
    // The expected paramCount is the highest marker number in the result, not the number of
    // markers.
    int params;
};

class ServerDialect : public testing::TestWithParam<DialectCase> {};

TEST_P(ServerDialect, RewritesOnlyWhatTheServerSpellsOtherwise) {
    const DialectCase &c = GetParam();
    const auto rewritten = ToServerSql(QString::fromUtf8(c.sql));
    // The text must match exactly. Anything the server spells the same way, such as "gmts>55",
    // passes through unchanged.
    EXPECT_EQ(rewritten.text, QString::fromUtf8(c.server));
    // For example, "?3 and ?" gives $3 and $4 with count 4, while "?1" used twice stays $1 with
    // count 1.
    EXPECT_EQ(rewritten.paramCount, c.params);
}

// Text inside quotes, comments and dollar-quoted bodies is never rewritten. "BEGIN IMMEDIATE"
// loses IMMEDIATE only outside them. rowid becomes id as a whole word in any letter case, but
// rowids and my_rowid stay. "x=? collate nocase" becomes lower(x)=lower($1). "insert or ignore"
// moves to "on conflict do nothing" before any semicolon. A bare order key gets nulls first when
// ascending and nulls last when descending. Keys that already state nulls, call a function or name
// a table are left alone.
INSTANTIATE_TEST_SUITE_P(
    Statements, ServerDialect,
    testing::Values(
        // The register's own statements, their markers already positional.
        DialectCase{"update dat set gmts=(gmrq-?)*-1", "update dat set gmts=(gmrq-$1)*-1", 1},
        DialectCase{"select qysh from dat where qysh=?", "select qysh from dat where qysh=$1", 1},
        DialectCase{"select qysh from dat where gmts>55", "select qysh from dat where gmts>55", 0},
        // Markers: numbered ones keep their number, a bare one follows the highest so far.
        DialectCase{"select a from t where b=? and c=?", "select a from t where b=$1 and c=$2", 2},
        DialectCase{"select a from t where substr(b,1,length(?1))=?1",
                    "select a from t where substr(b,1,length($1))=$1", 1},
        DialectCase{"select a from t where b=?3 and c=?", "select a from t where b=$3 and c=$4", 4},
        // Quotes and comments are left as they are.
        DialectCase{"select '?', \"rowid\" from t where a=? -- rowid ?\n",
                    "select '?', \"rowid\" from t where a=$1 -- rowid ?\n", 1},
        DialectCase{"select 'it''s ? collate nocase' /* insert or ignore ? */ from t",
                    "select 'it''s ? collate nocase' /* insert or ignore ? */ from t", 0},
        DialectCase{"create function f() returns trigger language plpgsql as $$begin immediate; "
                    "select rowid from t where a=? collate nocase; end$$;begin immediate",
                    "create function f() returns trigger language plpgsql as $$begin immediate; "
                    "select rowid from t where a=? collate nocase; end$$;begin",
                    0},
        DialectCase{"select $q$it's ?$q$, ?", "select $q$it's ?$q$, $1", 1},
        // The rowid is the hidden key.
        DialectCase{"select rowid,\"qysh\" from \"dat\" where rowid in (?,?)",
                    "select id,\"qysh\" from \"dat\" where id in ($1,$2)", 2},
        DialectCase{"update \"dat\" set \"gmts\"=? where ROWID=?",
                    "update \"dat\" set \"gmts\"=$1 where id=$2", 2},
        DialectCase{"select rowids, my_rowid from t", "select rowids, my_rowid from t", 0},
        // Letter case ignored by comparing both sides in lower case.
        DialectCase{"select rowid,gmrq from dat where qysh=? collate nocase limit 1",
                    "select id,gmrq from dat where lower(qysh)=lower($1) limit 1", 1},
        DialectCase{"select rowid from \"dat\" where \"qysh\"=?1 collate nocase",
                    "select id from \"dat\" where lower(\"qysh\")=lower($1)", 1},
        DialectCase{"select rowid from \"dat\" where substr(\"qysh\",1,length(?1))=?1 collate nocase",
                    "select id from \"dat\" where lower(substr(\"qysh\",1,length($1)))=lower($1)", 1},
        DialectCase{"select a from t where b=1 and c = ? COLLATE NOCASE or d=2",
                    "select a from t where b=1 and lower(c) = lower($1) or d=2", 1},
        // A conflict is ignored at the end of the statement.
        DialectCase{"insert or ignore into dat(qysh,gmrq) values(?,?)",
                    "insert into dat(qysh,gmrq) values($1,$2) on conflict do nothing", 2},
        DialectCase{"INSERT OR IGNORE INTO t (a) VALUES (?);",
                    "INSERT INTO t (a) VALUES ($1) on conflict do nothing;", 1},
        DialectCase{"insert into t (a) values (?) returning rowid",
                    "insert into t (a) values ($1) returning id", 1},
        // Transactions.
        DialectCase{"BEGIN IMMEDIATE", "BEGIN", 0}, DialectCase{"begin", "begin", 0},
        // Empty values first in ascending order, last in descending, as the file orders them.
        DialectCase{"select rowid from \"dat\" order by gmrq,rowid",
                    "select id from \"dat\" order by gmrq nulls first,id nulls first", 0},
        DialectCase{"select a from t order by b desc, c asc limit 3",
                    "select a from t order by b desc nulls last, c asc nulls first limit 3", 0},
        DialectCase{"select a from t order by b nulls last", "select a from t order by b nulls last", 0},
        DialectCase{"select a from t order by lower(b)", "select a from t order by lower(b)", 0},
        DialectCase{"select a from t order by t.b", "select a from t order by t.b", 0},
        DialectCase{"select count(*) from (select a from t order by a) as s",
                    "select count(*) from (select a from t order by a nulls first) as s", 0}));

TEST(ServerDialectShape, TellsWhenAllColumnsAreAskedFor) {
    // Only "select *" sets the flag. Named columns and count(*) leave it false.
    EXPECT_TRUE(ToServerSql(QStringLiteral("select * from dat")).selectsAll);
    EXPECT_FALSE(ToServerSql(QStringLiteral("select qysh from dat")).selectsAll);
    EXPECT_FALSE(ToServerSql(QStringLiteral("select count(*) from dat")).selectsAll);
}

} // namespace
