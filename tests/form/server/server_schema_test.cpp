// The register's table on a server: made whole when missing, refused with the reason when the
// role may not make it, and a table `dat` of someone else's never touched; the officer index
// every officer statement is read through.
#include "server_program.h"

#include "db/database.h"
#include "register/server_schema.h"
#include "register/statements.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <libpq-fe.h>
#include <tuple>

namespace {

// Everything the server's catalog says of the table and what it holds, as one text.
QString TableAsStored(RawConnection &raw) {
    QStringList parts;
    for (const char *sql :
         {"select string_agg(column_name || ' ' || data_type || ' ' || coalesce(column_default, '') || ' ' "
          "|| is_identity, ', ' order by ordinal_position) from information_schema.columns "
          "where table_name = 'dat'",
          "select string_agg(indexdef, ', ' order by indexname) from pg_indexes where tablename = 'dat'",
          "select string_agg(tgname, ', ' order by tgname) from pg_trigger where tgrelid = 'dat'::regclass",
          "select string_agg(proname, ', ' order by proname) from pg_proc "
          "where pronamespace = 'public'::regnamespace",
          "select string_agg(d::text, ', ' order by d::text) from dat d"})
        parts << raw.Scalar(QString::fromLatin1(sql)).value_or(QStringLiteral("(none)"));
    return parts.join(QLatin1Char('\n'));
}

using ServerSchema = ServerProgramTest;

TEST_F(ServerSchema, AnEmptyDatabaseGetsTheRegisterWithItsKeyIndexesAndNotice) {
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(
        other->Scalar(QStringLiteral(
            "select string_agg(column_name, ',' order by ordinal_position) from information_schema.columns "
            "where table_name = 'dat'")),
        QStringLiteral("id,qysh,qymc,frxm,lxdh,gmrq,gmts,glry"));
    EXPECT_EQ(other->Scalar(QStringLiteral("select data_type from information_schema.columns "
                                           "where table_name = 'dat' and column_name = 'gmrq'")),
              QStringLiteral("date"));
    EXPECT_EQ(
        other->Scalar(QStringLiteral("select string_agg(indexname, ',' order by indexname) from pg_indexes "
                                     "where tablename = 'dat'")),
        QStringLiteral("dat_gmrq,dat_gmts,dat_officer,dat_pkey,dat_qysh,dat_qysh_text"));
    // The tax number is unique whatever its letters' case.
    other->Exec(QStringLiteral("insert into dat (qysh) values ('ab1')"));
    EXPECT_EQ(other->ErrorCode(QStringLiteral("insert into dat (qysh) values ('AB1')")),
              QStringLiteral("23505"));

    // Each statement that changes the table tells those listening.
    RawConnection listener(database.Connection());
    listener.Exec(QStringLiteral("listen ruvo_dat"));
    other->Exec(QStringLiteral("delete from dat"));
    listener.Exec(QStringLiteral("select 1"));
    PGnotify *notice = PQnotifies(listener.Handle());
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(notice->relname, "ruvo_dat");
    PQfreemem(notice);
}

// The server's plan for one of the program's statements, its name bound, as one line; with
// table scans priced out, so that a small table shows which index could serve it.
QString PlanOf(RawConnection &raw, const char *sql) {
    raw.Exec(QStringLiteral(
        "create or replace function pg_temp.plan_of(q text, v text) returns text language plpgsql as $f$ "
        "declare r record; t text := ''; begin "
        "for r in execute 'explain (costs off) ' || q using v loop t := t || r.\"QUERY PLAN\" || ' '; end "
        "loop; "
        "return t; end $f$"));
    raw.Exec(QStringLiteral("set enable_seqscan = off"));
    return raw
        .Scalar(QStringLiteral("select pg_temp.plan_of($1, '王五')"),
                {QString::fromLatin1(sql).replace(QLatin1String(":glry"), QLatin1String("$1"))})
        .value_or(QString());
}

// Names are compared trimmed, which a plain index on the column cannot serve: each officer
// statement reaches the index on the same expression. A register without it, or with one a
// lost connection left half built, gets it at the next connection.
TEST_F(ServerSchema, EveryOfficerStatementIsReadThroughTheOfficerIndexWhichAnOlderRegisterGains) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    const auto indexState = [&] {
        return other
            ->Scalar(QStringLiteral("select indisvalid::text from pg_index "
                                    "where indexrelid = to_regclass('dat_officer')"))
            .value_or(QStringLiteral("missing"));
    };
    ASSERT_EQ(indexState(), QStringLiteral("true"));
    const QString officer = database.AddRole();
    for (const char *sql :
         {kOfficerOver55Count, kOfficerOver50Count, kOfficerOrderedListing, kOfficerNames}) {
        const QString plan = PlanOf(*other, sql);
        EXPECT_TRUE(plan.contains(QStringLiteral("using dat_officer")) ||
                    plan.contains(QStringLiteral("on dat_officer")))
            << sql << "\n"
            << plan.toStdString();
    }

    const struct {
        const char *name;
        const char *spoil;
    } olders[] = {{"missing", "drop index dat_officer"},
                  {"half built", "update pg_index set indisvalid = false "
                                 "where indexrelid = to_regclass('dat_officer')"}};
    for (const auto &older : olders) {
        SCOPED_TRACE(older.name);
        other->Exec(QString::fromLatin1(older.spoil));
        ASSERT_NE(indexState(), QStringLiteral("true"));
        // An officer's role, which may not index the table, connects as before and leaves it.
        EXPECT_NO_THROW(MakeServerRegisterDatabase(database.Connection(officer))->Connect());
        EXPECT_NE(indexState(), QStringLiteral("true"));
        MakeServerRegisterDatabase(database.Connection())->Connect();
        EXPECT_EQ(indexState(), QStringLiteral("true"));
    }
}

// On the server as in a file: an officer's enterprises are those whose 管理人员 reads as the
// officer's name once the spaces at either end are gone, in the level, the alert view and
// the menu's names alike.
TEST_F(ServerSchema, AnOfficersNameIsComparedAsTheMenuShowsIt) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    for (const auto &[taxNo, officer, days] : {std::tuple{"W1", "王五 ", 60}, std::tuple{"W2", " 王五", 52},
                                               std::tuple{"W3", "王五", 3}, std::tuple{"Z1", "赵六", 70}})
        other->Exec(
            QStringLiteral(
                "insert into dat (qysh, glry, gmrq, gmts) values ($1, $2, current_date - $3::int, $3::int)"),
            {QString::fromLatin1(taxNo), QString::fromUtf8(officer), QString::number(days)});
    QTemporaryDir config;
    {
        QSettings conf(config.filePath(QStringLiteral("ruvo/ruvo.conf")), QSettings::IniFormat);
        conf.setValue(QStringLiteral("officer/name"), QStringLiteral("王五"));
    }
    program.emplace(config.path());
    form = program->Form();

    EXPECT_EQ(AlertLevel, 3) << "W1, past 55 days, is 王五's";
    QStringList listed;
    for (int i = 0; i < form->Query1->RecordCount(); ++i) {
        TDataSet::ActiveRecordScope row(form->Query1, i);
        listed << form->Query1->FieldByName(QStringLiteral("qysh"))->AsString();
    }
    EXPECT_EQ(listed, QStringList({"W1", "W2", "W3"})) << "the alert view, oldest purchase first";
    QMenu *names = form->OfficerItem->Action()->menu();
    emit names->aboutToShow();
    QStringList captions;
    for (const QAction *item : names->actions())
        if (!item->isSeparator()) captions << item->text();
    EXPECT_EQ(captions, QStringList({"全部企业", "王五", "赵六"}));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ServerSchema, AForeignTableDatWithoutTheKeyIsReportedAndLeftExactlyAsItWas) {
    other->Exec(QStringLiteral("create table dat (qysh text primary key, note text)"));
    other->Exec(QStringLiteral("insert into dat values ('X1', '别的程序的数据'), ('X2', null)"));
    const QString before = TableAsStored(*other);

    ASSERT_NO_FATAL_FAILURE(StartProgram());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("id"))) << boxes.boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].Text.contains(database.Name())) << "names the database";
    EXPECT_FALSE(form->Query1->Active());
    // A later step tries again and is refused again, still without a change.
    EXPECT_THROW(form->RefreshAlertLevel(), EDatabaseError);
    EXPECT_EQ(TableAsStored(*other), before);
}

TEST_F(ServerSchema, ARoleThatMayNotCreateTheTableIsToldSoAndNothingIsMade) {
    const QString role = database.AddRole();
    chosen.reset();
    chosen.emplace(connection + QStringLiteral(" user=") + role);

    ASSERT_NO_FATAL_FAILURE(StartProgram());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QStringLiteral("无权创建")))
        << boxes.boxes[0].Text.toStdString();
    EXPECT_EQ(
        other->Count(QStringLiteral("select 1 from pg_class where relnamespace = 'public'::regnamespace")),
        0);
    EXPECT_EQ(
        other->Count(QStringLiteral("select 1 from pg_proc where pronamespace = 'public'::regnamespace")), 0);
}

} // namespace
