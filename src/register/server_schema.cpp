#include "register/server_schema.h"

#include "db/bulk_statement.h"
#include "history/keep_history.h"
#include "register/statements.h"
#include "sysutils/exceptions.h"

#include <optional>

namespace {

constexpr char kSchema[] = R"(
CREATE TABLE dat (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  qysh varchar(20), qymc varchar(80), frxm varchar(20), lxdh varchar(30),
  gmrq date, gmts integer, glry varchar(20));
CREATE UNIQUE INDEX dat_qysh ON dat (lower(qysh));
CREATE INDEX dat_gmrq ON dat (gmrq);
CREATE INDEX dat_gmts ON dat (gmts);
CREATE INDEX dat_qysh_text ON dat (qysh);
)";

// The change notice: after each statement that changed rows of `dat`, their keys separated by
// commas, or "*" for more than a hundred (a notice's text is limited to 8000 bytes) and for a
// truncation. A statement that changed no row says nothing.
constexpr char kChangeNotice[] = R"(
CREATE OR REPLACE FUNCTION ruvo_dat_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE n integer; keys text;
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    PERFORM pg_notify('ruvo_dat', '*');
    RETURN NULL;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT count(*), string_agg(id::text, ',') INTO n, keys FROM (SELECT id FROM old_rows LIMIT 101) r;
  ELSE
    SELECT count(*), string_agg(id::text, ',') INTO n, keys FROM (SELECT id FROM new_rows LIMIT 101) r;
  END IF;
  IF n > 100 THEN
    PERFORM pg_notify('ruvo_dat', '*');
  ELSIF n > 0 THEN
    PERFORM pg_notify('ruvo_dat', keys);
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS dat_changed ON dat;
CREATE TRIGGER dat_rows_inserted AFTER INSERT ON dat REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_changed();
CREATE TRIGGER dat_rows_updated AFTER UPDATE ON dat REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_changed();
CREATE TRIGGER dat_rows_deleted AFTER DELETE ON dat REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_changed();
CREATE TRIGGER dat_truncated AFTER TRUNCATE ON dat
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_changed();
)";

// A register made by an earlier version notices every statement without naming rows: its
// notice is brought up to date when the role may, at once or not at all. Otherwise its notices
// still work, each one reopening the listing whole.
void UpdateChangeNotice(TDatabase &database) {
    const QString body =
        QString::fromLatin1(kChangeNotice).replace(QLatin1String("$$"), QLatin1String("$f$"));
    database.TryExecDirect(
        QStringLiteral("DO $u$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname='dat_rows_updated' "
                       "AND tgrelid='dat'::regclass) THEN EXECUTE $n$%1$n$; END IF; END $u$")
            .arg(body));
}

// Only the table's owner may index it: an officer's role is not sent a statement it would be refused.
bool OwnsTheTable(TDatabase &database) {
    TBulkStatement owner(database, QStringLiteral("select pg_has_role(relowner,'USAGE') from pg_class "
                                                  "where oid=to_regclass('dat')"),
                         TStatementKind::Read);
    const bool owns = owner.Next() && std::get<qint64>(owner.Value(0, TFieldType::ftInteger)) != 0;
    owner.Reset();
    return owns;
}

// A register made before the officer index gets it when the role may. Built without taking
// colleagues' writes from them (a plain build would hold their saves for seconds at a million
// rows); one left half built by a lost connection is built again. Without it the counts still
// work, reading every overdue row.
void AddMissingOfficerIndex(TDatabase &database) {
    const QString name = QString::fromLatin1(kOfficerIndexName);
    try {
        std::optional<bool> valid;
        {
            TBulkStatement found(
                database, QStringLiteral("select indisvalid from pg_index where indexrelid=to_regclass(:n)"),
                TStatementKind::Read);
            found.Bind(0, name);
            if (found.Next()) valid = std::get<qint64>(found.Value(0, TFieldType::ftInteger)) != 0;
            found.Reset();
        }
        if (valid == true || !OwnsTheTable(database)) return;
        if (valid == false)
            database.ExecDirect(QStringLiteral("DROP INDEX CONCURRENTLY IF EXISTS %1").arg(name));
        database.ExecDirect(QString::fromLatin1(kOfficerIndex)
                                .replace(QLatin1String("CREATE INDEX"),
                                         QLatin1String("CREATE INDEX CONCURRENTLY IF NOT EXISTS")));
    } catch (const EDatabaseError &) {
        // Another program building it at the same moment, or a wait on a colleague's transaction
        // given up on: the next connection tries again.
    }
}

const QString kTable = QStringLiteral("dat");

// Made here when missing. Another officer's program may make it at the same moment: the
// table found afterwards serves as well as our own.
void CreateMissingTable(TDatabase &database) {
    try {
        CreateServerSchema(database);
    } catch (const EDatabaseError &error) {
        database.TryExecDirect(QStringLiteral("ROLLBACK")); // the refused transaction, if still open
        if (database.HasTable(kTable)) return;
        if (error.Cause() == TDbErrorCause::ReadOnly)
            throw EDatabaseError(
                QStringLiteral("%1中没有登记簿表 dat，登录的角色又无权创建它：请数据库管理员创建一次。")
                    .arg(database.Describe()));
        throw EDatabaseError(
            QStringLiteral("无法在%1中创建登记簿表 dat：%2").arg(database.Describe(), error.Message()),
            error.Cause());
    }
}

// Only reads happen here: a table `dat` of someone else's stays exactly as it is.
void CheckRegister(TDatabase &database) {
    if (!database.HasTable(kTable)) {
        CreateMissingTable(database);
        return;
    }
    if (!database.HasRowKey(kTable))
        throw EDatabaseError(
            QStringLiteral("%1中的表 dat 没有隐藏的键列 id，不是本程序的登记簿，程序不会改动它。")
                .arg(database.Describe()));
    UpdateChangeNotice(database);
    AddMissingOfficerIndex(database);
}

} // namespace

void CreateServerSchema(TDatabase &database) {
    database.ExecDirect(QStringLiteral("BEGIN;%1%2;%3COMMIT;")
                            .arg(QString::fromLatin1(kSchema), QString::fromLatin1(kOfficerIndex),
                                 QString::fromLatin1(kChangeNotice)));
}

std::shared_ptr<TDatabase> MakeServerRegisterDatabase(const QString &connection) {
    return TDatabase::Server(connection, [](TDatabase &database, bool) {
        CheckRegister(database);
        KeepHistory(database);
    });
}
