// The register's table on a server: made whole when missing, refused with the reason when the
// role may not make it, and a table `dat` of someone else's never touched.
#include "server_program.h"

#include "db/database.h"

#include <libpq-fe.h>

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
        QStringLiteral("dat_gmrq,dat_gmts,dat_pkey,dat_qysh,dat_qysh_text"));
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
