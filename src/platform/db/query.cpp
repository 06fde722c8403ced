/*
 * Binds named parameters to a statement and opens or runs it. Each change to the statement text
 * closes the query and rebuilds its parameter list from the markers. Opening parses the markers
 * again and takes the engine from the query's database or the default one. It then gathers the
 * values in marker order, so a name marked twice gives its value twice. A live request whose text
 * parses as a single-table select gets an editable LiveListing; every other statement becomes a
 * ResultListing. ExecSQL prepares the text for a write and runs it with the same binding.
 */
#include "db/query.h"

#include "db/live_listing.h"
#include "db/result_listing.h"
#include "db/statement_text.h"

#include <algorithm>
#include <cmath>

// --- parameters

void TParam::SetAsDate(TDateTime date) {
    // Drops the time of day by truncating the day number, so a value of 45000.75 is stored as
    // 45000.
    value_ = TDateTime(std::trunc(date.Value));
}
void TParam::SetAsString(const QString &text) {
    value_ = text;
}
void TParam::SetAsInteger(qint64 n) {
    value_ = n;
}

TParam &TParams::ParamByName(const QString &name) {
    for (TParam &param : params_)
        if (param.Name().compare(name, Qt::CaseInsensitive) == 0) return param;
    // A name is only found after Rebuild has created it from the statement text.
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// A name marked twice is one parameter: the value bound to it goes to both places.
void TParams::Rebuild(const QString &sql) {
    std::vector<TParam> rebuilt;
    // Names compare case-insensitively, so ":Id" and ":ID" are one parameter, kept under its first
    // spelling. Every parameter starts again with no value, so values set before the text changed
    // are lost.
    for (const QString &name : db_detail::ParseParamMarkers(sql).paramNames) {
        const bool known = std::any_of(rebuilt.begin(), rebuilt.end(), [&](const TParam &param) {
            return param.Name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known) rebuilt.emplace_back(name);
    }
    params_ = std::move(rebuilt);
}

// --- statement text

void TSQLStrings::Clear() {
    lines_.clear();
    // Each Clear and each Add closes the query and rebuilds the parameters, so building a
    // statement line by line rebuilds once per line.
    owner_->SqlChanged();
}

void TSQLStrings::Add(const QString &line) {
    lines_ << line;
    owner_->SqlChanged();
}

// --- query

TQuery::TQuery() = default;
TQuery::~TQuery() = default;

void TQuery::SqlChanged() {
    // The query is closed before the parameters are replaced, so an open source never outlives the
    // values it was bound with.
    Close();
    Params.Rebuild(sql_.Text());
}

namespace {

// The value of each marker, in the order of the markers.
std::vector<Variant> BoundValues(TParams &params, const QStringList &markers) {
    std::vector<Variant> values;
    for (const QString &name : markers)
        values.push_back(params.ParamByName(name).Value());
    return values;
}

} // namespace

std::shared_ptr<db_detail::Engine> TQuery::Connection() {
    TDatabase *database = Database ? Database : DefaultDatabase();
    if (!database) throw EDatabaseError(QStringLiteral("No database is set for the query"));
    return database->SharedEngine();
}

std::unique_ptr<db_detail::RowSource> TQuery::OpenSource() {
    const db_detail::MarkedStatement marked = db_detail::ParseParamMarkers(sql_.Text());
    std::shared_ptr<db_detail::Engine> engine = Connection();
    const std::vector<Variant> params = BoundValues(Params, marked.paramNames);
    // A live request whose text is not a single-table select falls through to a ResultListing
    // instead of failing.
    if (RequestLive) {
        if (const auto select = db_detail::ParseSingleTableSelect(marked.engineSql))
            return std::make_unique<db_detail::LiveListing>(std::move(engine), *select, params);
    }
    return std::make_unique<db_detail::ResultListing>(std::move(engine), marked.engineSql, params);
}

void TQuery::ExecSQL() {
    const db_detail::MarkedStatement marked = db_detail::ParseParamMarkers(sql_.Text());
    std::shared_ptr<db_detail::Engine> engine = Connection();
    // Prepared as a write, with values bound by position in marker order.
    db_detail::Statement stmt = engine->Prepare(marked.engineSql, TStatementKind::Write);
    stmt.BindAll(BoundValues(Params, marked.paramNames));
    stmt.Run();
}

bool TQuery::ExecSQLAlone() {
    std::shared_ptr<db_detail::Engine> engine = Connection();
    // The callback parses, binds and runs the statement only when RunAlone invokes it, and the
    // result is RunAlone's answer.
    return engine->RunAlone(sql_.Text(), [this] { ExecSQL(); });
}
