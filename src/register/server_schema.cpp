#include "register/server_schema.h"

#include "sysutils/exceptions.h"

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
CREATE FUNCTION ruvo_dat_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN PERFORM pg_notify('ruvo_dat', ''); RETURN NULL; END $$;
CREATE TRIGGER dat_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON dat
  FOR EACH STATEMENT EXECUTE FUNCTION ruvo_dat_changed();
)";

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
}

} // namespace

void CreateServerSchema(TDatabase &database) {
    database.ExecDirect(QStringLiteral("BEGIN;%1COMMIT;").arg(QString::fromLatin1(kSchema)));
}

std::shared_ptr<TDatabase> MakeServerRegisterDatabase(const QString &connection) {
    return TDatabase::Server(connection, [](TDatabase &database, bool) { CheckRegister(database); });
}
