/*
 * Prepares, runs and inspects statements on the server through libpq. Each round trip goes through
 * Attempt, which deals with a lost connection according to the statement's kind. Prepared
 * statements are cached under their file-engine text and described once, to learn their
 * parameters, columns and any hidden key. Catalogue questions are asked as one-row selects through
 * GivesARow.
 */
#include "db/server/server_dialect.h"
#include "db/server/server_errors.h"
#include "db/server/server_statement.h"
#include "db/server/server_values.h"
#include "db/statement_text.h"

namespace db_detail {

std::shared_ptr<const ServerPrepared> ServerEngine::Prepared(const QByteArray &key) {
    // The cache key is the text before rewriting, so each distinct source text is prepared once.
    if (const auto it = prepared_.constFind(key); it != prepared_.constEnd()) return it.value();
    auto prepared = PrepareNow(key);
    prepared_.insert(key, prepared);
    return prepared;
}

std::shared_ptr<const ServerPrepared> ServerEngine::PrepareNow(const QByteArray &key) {
    const ServerSql sql = ToServerSql(QString::fromUtf8(key));
    auto prepared = std::make_shared<ServerPrepared>();
    // Names are unique within this engine through a counter. `generation_` is recorded on each
    // prepared statement.
    prepared->name = "ruvo_" + QByteArray::number(++serial_);
    prepared->connection = generation_;
    // The statement is prepared and then described, and each step's result is read and checked
    // before the next is sent.
    if (!PQsendPrepare(conn_, prepared->name.constData(), sql.text.toUtf8().constData(), 0, nullptr))
        Check(nullptr);
    const Result made(LastResult());
    Check(made.get());
    if (!PQsendDescribePrepared(conn_, prepared->name.constData())) Check(nullptr);
    const Result shape(LastResult());
    Check(shape.get());
    prepared->paramCount = PQnparams(shape.get());
    for (int c = 0; c < PQnfields(shape.get()); ++c) {
        const QString name = QString::fromUtf8(PQfname(shape.get(), c));
        prepared->columns.push_back(ServerColumn(name, PQftype(shape.get(), c), PQfmod(shape.get(), c)));
        prepared->types.push_back(PQftype(shape.get(), c));
        // An id column from a table is hidden only under "select *". An id that is named
        // explicitly, or one with no source table, stays visible.
        const bool hiddenKey = sql.selectsAll && name == QLatin1String("id") && PQftable(shape.get(), c) != 0;
        // `visible` holds indexes into `columns`, in their order.
        if (!hiddenKey) prepared->visible.push_back(c);
    }
    return prepared;
}

Statement ServerEngine::Prepare(const QString &sql, TStatementKind kind) {
    const QByteArray key = sql.toUtf8();
    std::shared_ptr<const ServerPrepared> prepared;
    // With the Read kind, Attempt sends it again on a new connection if the connection is lost
    // outside a transaction. The Statement keeps the caller's kind.
    Attempt(TStatementKind::Read, [&] { prepared = Prepared(key); }); // preparing changes nothing
    return Statement(std::make_unique<ServerStatement>(this, key, kind, std::move(prepared)));
}

void ServerEngine::Exec(const QString &sql, TStatementKind kind) {
    const bool rollback = kind == TStatementKind::Rollback;
    // When the transaction is already gone, a rollback only clears the flags and sends nothing.
    if (rollback && (transactionLost_ || PQstatus(conn_) != CONNECTION_OK)) {
        // The server dropped the transaction with the connection.
        transactionLost_ = inTransaction_ = false;
        return;
    }
    try {
        const QByteArray text = ToServerSql(sql).text.toUtf8();
        Attempt(kind, [&] {
            const Result result(Run(text));
            Check(result.get());
            Finished(result.get());
        });
    } catch (const EDatabaseError &error) {
        // A rollback that finds the server unreachable counts as done. Every other error is
        // rethrown.
        if (!rollback || error.Cause() != TDbErrorCause::Unreachable) throw;
        transactionLost_ = inTransaction_ = false;
    }
}

bool ServerEngine::TryExec(const QString &sql) {
    try {
        // A lock another connection holds refuses the statements at once rather than waiting.
        Exec(QStringLiteral("begin;set local lock_timeout='1ms';%1;commit").arg(sql), TStatementKind::Commit);
        return true;
    } catch (const EDatabaseError &) {
        // A transaction left open by the failure is rolled back before returning false.
        if (InTransaction()) Exec(QStringLiteral("rollback"), TStatementKind::Rollback);
        return false;
    }
}

bool ServerEngine::GivesARow(const char *sql, const std::vector<Variant> &params) {
    Statement stmt = Prepare(QString::fromLatin1(sql), TStatementKind::Read);
    stmt.BindAll(params);
    const bool found = stmt.Step();
    // Only whether a first row exists matters. The reset leaves the statement ready for its next
    // use.
    stmt.Reset();
    return found;
}

bool ServerEngine::ReadOnly() {
    return GivesARow("select 1 where current_setting('transaction_read_only')='on'", {});
}

bool ServerEngine::HasTable(const QString &name) {
    // to_regclass gives null for an unknown name, so the answer is no row rather than an error.
    // relkind 'r' and 'p' are plain and partitioned tables.
    return GivesARow("select 1 from pg_class where oid=to_regclass(?) and relkind in ('r','p')", {name});
}

bool ServerEngine::HasIndex(const QString &name) {
    return GivesARow("select 1 from pg_class where oid=to_regclass(?) and relkind='i'", {name});
}

std::vector<ColumnInfo> ServerEngine::TableColumns(const QString &table) {
    // The hidden key id is left out, so only the columns a caller declares are listed.
    Statement stmt = Prepare(QStringLiteral(
        "select a.attname,format_type(a.atttypid,a.atttypmod) from pg_attribute a "
        "where a.attrelid=to_regclass(?) and a.attnum>0 and not a.attisdropped and a.attname<>'id' "
        "order by a.attnum"),
        TStatementKind::Read);
    stmt.Bind(1, table);
    return DeclaredColumns(stmt);
}

bool ServerEngine::HasRowKey(const QString &table) {
    return GivesARow("select 1 from pg_attribute where attrelid=to_regclass(?) and attname='id' and attnum>0 "
                  "and not attisdropped",
                  {table});
}

bool ServerEngine::HasCaseBlindUniqueKey(const QString &table, const QString &column) {
    // The index's one key, written without parentheses, quotes, blanks or casts: lowercolumn.
    return GivesARow("select 1 from pg_index i where i.indrelid=to_regclass(?1) and i.indisunique "
                  "and i.indpred is null and i.indnkeyatts=1 and i.indkey[0]=0 "
                  "and regexp_replace(pg_get_indexdef(i.indexrelid,1,true),'[()\" ]|::[a-z ]+','','g')"
                  "='lower'||lower(?2)",
                  {table, column});
}

void ServerEngine::Listen(const QString &channel, RowsChanged changed) {
    // The callback is added before the listen is sent.
    notices_.Add(channel, std::move(changed));
    // LISTEN takes no parameter, so the channel goes in as a quoted identifier.
    const QByteArray sql = QStringLiteral("listen %1").arg(QuoteIdentifier(channel)).toUtf8();
    Attempt(TStatementKind::Read, [&] {
        const Result result(Run(sql));
        Check(result.get());
    });
}

QString ServerEngine::Describe() const {
    // Names what the open connection actually reached, through libpq's host and database of
    // `conn_`.
    return DescribeServer(QString::fromUtf8(PQhost(conn_)), QString::fromUtf8(PQdb(conn_)));
}

} // namespace db_detail
