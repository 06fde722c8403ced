#include "temp_register.h"

#include "db/engine.h"
#include "register/register_file.h"

TempRegister::TempRegister(bool uniqueTaxNumbers) {
    database_ = MakeRegisterDatabase(Path());
    database_->Connect();
    if (!uniqueTaxNumbers) database_->ExecDirect(QStringLiteral("DROP INDEX dat_qysh"));
    SetDefaultDatabase(database_);
}

TempRegister::~TempRegister() {
    SetDefaultDatabase(nullptr);
}

void TempRegister::AddRow(const QString &taxNo, std::optional<int> daysAgo, std::optional<int> dayCount,
                          const QString &name) {
    TQuery insert;
    SetStatement(insert, QStringLiteral(
                             "insert into dat (qysh, qymc, gmrq, gmts) values (:qysh, :qymc, :gmrq, :gmts)"));
    insert.Params[0].SetAsString(taxNo);
    if (!name.isEmpty()) insert.Params[1].SetAsString(name);
    if (daysAgo) insert.Params[2].SetAsDate(DaysAgo(*daysAgo));
    if (dayCount) insert.Params[3].SetAsInteger(*dayCount);
    insert.ExecSQL();
}

Variant TempRegister::Scalar(const QString &sql, const std::vector<Variant> &params) {
    db_detail::Statement stmt = database_->Engine().Prepare(sql);
    stmt.BindAll(params);
    if (!stmt.Step()) return {};
    return stmt.Value(0, TFieldType::ftInteger);
}

qint64 TempRegister::Count(const QString &sql, const std::vector<Variant> &params) {
    return std::get<qint64>(Scalar(QStringLiteral("select count(*) from (%1)").arg(sql), params));
}

void SetStatement(TQuery &query, const QString &sql) {
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(sql);
}

TDateTime DaysAgo(int days) {
    return TDateTime(Date().Value - days);
}
