/*
 * Builds a register for one test, either a file in the object's temporary folder or a database on
 * a ServerDatabase, connects it and installs it as the default database until destruction. Helpers
 * then fill the dat table, read single values back, or swap in a read-only connection. They run on
 * database_ or the default database, and on a server MakeReadOnly replaces both together.
 */
#include "temp_register.h"

#include "db/engine.h"
#include "register/register_file.h"
#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <QFile>
#include <stdexcept>

TempRegister::TempRegister(TEngine engine, bool uniqueTaxNumbers) : engine_(engine) {
    if (engine == TEngine::File) {
        database_ = MakeRegisterDatabase(Path());
    } else {
        server_ = std::make_unique<ServerDatabase>();
        database_ = MakeServerRegisterDatabase(server_->Connection());
    }
    database_->Connect();
    // The dat_qysh index is dropped on the fresh connection before it becomes the default, so
    // later inserts see the changed schema.
    if (!uniqueTaxNumbers) database_->ExecDirect(QStringLiteral("DROP INDEX dat_qysh"));
    SetDefaultDatabase(database_);
}

TempRegister::~TempRegister() {
    SetDefaultDatabase(nullptr);
    database_.reset(); // disconnected before its database is dropped
}

QString TempRegister::Connection() const {
    return server_ ? server_->Connection() : QString();
}

std::shared_ptr<TDatabase> TempRegister::Another() const {
    if (server_) return TDatabase::Server(server_->Connection());
    return std::make_shared<TDatabase>(Path());
}

void TempRegister::MakeReadOnly() {
    database_->Disconnect();
    if (engine_ == TEngine::File) {
        // Only read bits are kept, for owner, group and others alike; the file stays disconnected
        // here, and enforced_ is set only once the change succeeds.
        if (!QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther))
            throw std::runtime_error("cannot make the register read-only");
        enforced_.emplace();
        return;
    }
    // The grant runs on a separate raw connection under the original credentials; the role's
    // connection then replaces both database_ and the default, dropping the writable one.
    const QString role = server_->AddRole();
    RawConnection(server_->Connection()).Exec(QStringLiteral("GRANT SELECT ON dat TO %1").arg(role));
    database_ = MakeServerRegisterDatabase(server_->Connection(role));
    SetDefaultDatabase(database_);
}

void TempRegister::AddRow(const QString &taxNo, std::optional<int> daysAgo, std::optional<int> dayCount,
                          const QString &name) {
    TQuery insert;
    SetStatement(insert, QStringLiteral(
                             "insert into dat (qysh, qymc, gmrq, gmts) values (:qysh, :qymc, :gmrq, :gmts)"));
    // Parameters are set by position, in placeholder order qysh, qymc, gmrq, gmts; any left unset
    // stays empty, so AddRow("A", 2) stores a date two days back and no day count.
    insert.Params[0].SetAsString(taxNo);
    if (!name.isEmpty()) insert.Params[1].SetAsString(name);
    if (daysAgo) insert.Params[2].SetAsDate(DaysAgo(*daysAgo));
    if (dayCount) insert.Params[3].SetAsInteger(*dayCount);
    insert.ExecSQL();
}

void TempRegister::AddNumberedRows(int count) {
    // In one statement, each engine its own way: a server makes the date of a day number.
    const QString sql =
        engine_ == TEngine::File
            ? QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                             "insert into dat (qysh, gmrq) select 'T' || i, i from n")
            : QStringLiteral("insert into dat (qysh, gmrq) "
                             "select 'T' || i, date '1899-12-30' + i from generate_series(1, %1) as i");
    // A file engine stores i itself as the date; the server adds i days to 1899-12-30, so T1 gets
    // 1899-12-31 and T3 gets 1900-01-02.
    database_->ExecDirect(sql.arg(count));
}

Variant TempRegister::Scalar(const QString &sql, const std::vector<Variant> &params) {
    db_detail::Statement stmt = database_->Engine().Prepare(sql, TStatementKind::Read);
    stmt.BindAll(params);
    // A select with no rows gives an empty Variant; otherwise only column 0 of the first row is
    // read, asked for as an integer.
    if (!stmt.Step()) return {};
    return stmt.Value(0, TFieldType::ftInteger);
}

qint64 TempRegister::Count(const QString &sql, const std::vector<Variant> &params) {
    // Wrapping the select as a subquery lets any select be counted; count(*) yields one row, and
    // std::get throws if the value is not a qint64.
    return std::get<qint64>(Scalar(QStringLiteral("select count(*) from (%1) as counted").arg(sql), params));
}

void SetStatement(TQuery &query, const QString &sql) {
    // Closing first lets a query that is still open take a new statement.
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(sql);
}

TDateTime DaysAgo(int days) {
    // Subtracts from today's day number, so 0 gives today and 1 gives yesterday.
    return TDateTime(Date().Value - days);
}
