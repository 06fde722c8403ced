#include "db/server/server_engine.h"

#include "db/server/server_dialect.h"
#include "db/server/server_errors.h"
#include "db/server/server_values.h"
#include "db/server/server_wait.h"
#include "db/statement_text.h"

#include <cstdlib>
#include <deque>
#include <libpq-fe.h>
#include <optional>

namespace db_detail {

namespace {

// Rows a statement ended early reads off before it asks the server to stop sending.
constexpr int kRowsBeforeCancel = 256;

struct ClearResult {
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

bool Succeeded(const PGresult *result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ||
           status == PGRES_EMPTY_QUERY;
}

bool IsRollback(const QString &sql) {
    QString text = sql.trimmed().toLower();
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    return text == QLatin1String("rollback");
}

QString LostMessage(const QString &detail) {
    return QStringLiteral("与服务器的连接断开了：%1").arg(detail.trimmed());
}

// Statements that change nothing, and so may run again on a new connection whether or not
// the lost one ran them. A write whose answer was lost may have been done: it never is.
bool ChangesNothing(const QByteArray &sql) {
    const QByteArray text = sql.trimmed().toLower();
    if (text == "begin") return true;
    static const char *const harmless[] = {"select ", "select\n", "listen ", "set ", "show "};
    for (const char *start : harmless)
        if (text.startsWith(start)) return !text.contains(" for update") && !text.contains(';');
    return false;
}

bool EndsWithCommit(const QByteArray &sql) {
    QByteArray text = sql.trimmed().toLower();
    while (text.endsWith(';'))
        text.chop(1);
    return text == "commit" || text.endsWith(";commit") || text == "end";
}

void Quiet(void *, const char *) {} // the server's notices and warnings are not the officer's business

} // namespace

struct ServerEngine::Lost {
    QString message;
};

// --- a statement on the server

class ServerStatement : public StatementCore {
  public:
    ServerStatement(ServerEngine *engine, QByteArray key, std::shared_ptr<const ServerPrepared> prepared)
        : engine_(engine), key_(std::move(key)), prepared_(std::move(prepared)),
          values_(size_t(prepared_->paramCount)) {}
    ~ServerStatement() override { End(); }

    void Bind(int index, const Variant &value) override {
        if (index < 1 || index > int(values_.size()))
            throw EDatabaseError(QStringLiteral("Parameter %1 is not in the statement").arg(index));
        values_[size_t(index - 1)] = ServerText(value);
    }
    bool Step() override;
    void Reset() override { End(); }
    void ExpectFewRows() override { fewRows_ = true; }
    int ColumnCount() const override { return int(prepared_->visible.size()); }
    ColumnInfo Column(int column) const override { return prepared_->columns.at(Place(column)); }
    qint64 Int64(int column) const override {
        return std::strtoll(PQgetvalue(current_, currentRow_, Place(column)), nullptr, 10);
    }
    bool IsNull(int column) const override { return PQgetisnull(current_, currentRow_, Place(column)); }
    Variant Value(int column, TFieldType type) const override {
        const int place = Place(column);
        if (PQgetisnull(current_, currentRow_, place)) return {};
        return ServerValue(PQgetvalue(current_, currentRow_, place), PQgetlength(current_, currentRow_, place),
                           prepared_->types.at(size_t(place)), type);
    }

    // Reads the rest of the result off the connection, so that another statement can run.
    void ReadAhead() {
        while (PGresult *result = engine_->NextResult())
            ahead_.emplace_back(result);
    }
    // The connection the result was coming on was made again: what is left is lost.
    void Abandon() {
        ahead_.clear();
        state_ = State::Lost;
    }

  private:
    enum class State { Idle, Reading, Whole, Lost };

    int Place(int column) const { return prepared_->visible.at(size_t(column)); }
    void Start();
    Result NextResult();
    void End();
    bool StepWhole();

    ServerEngine *engine_;
    QByteArray key_;
    std::shared_ptr<const ServerPrepared> prepared_;
    std::vector<std::optional<QByteArray>> values_;
    State state_ = State::Idle;
    bool fewRows_ = false;
    Result row_;
    Result whole_; // a result read at once
    const PGresult *current_ = nullptr;
    int currentRow_ = 0;
    std::deque<Result> ahead_; // read off the connection before the statement asked for them
};

void ServerStatement::Start() {
    engine_->Attempt(key_, [&] {
        ahead_.clear();
        if (prepared_->connection != engine_->generation_) prepared_ = engine_->Prepared(key_);
        std::vector<const char *> values;
        for (const auto &value : values_)
            values.push_back(value ? value->constData() : nullptr);
        PGconn *conn = engine_->conn_;
        if (prepared_->columns.empty() || fewRows_) {
            if (!PQsendQueryPrepared(conn, prepared_->name.constData(), int(values.size()), values.data(),
                                     nullptr, nullptr, 0))
                engine_->Check(nullptr);
            engine_->sent_ = true;
            Result result(engine_->LastResult());
            engine_->Check(result.get());
            engine_->Finished(result.get());
            if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
                whole_ = std::move(result);
                currentRow_ = -1;
                state_ = State::Whole;
            }
            return;
        }
        if (!PQsendQueryPrepared(conn, prepared_->name.constData(), int(values.size()), values.data(),
                                 nullptr, nullptr, 0))
            engine_->Check(nullptr);
        engine_->sent_ = true;
        PQsetSingleRowMode(conn);
        engine_->active_ = this;
        state_ = State::Reading;
        Result first(engine_->NextResult());
        if (!Succeeded(first.get())) {
            ReadAhead();
            engine_->active_ = nullptr;
            state_ = State::Idle;
            engine_->Check(first.get());
        }
        ahead_.push_back(std::move(first));
    });
}

Result ServerStatement::NextResult() {
    if (!ahead_.empty()) {
        Result result = std::move(ahead_.front());
        ahead_.pop_front();
        return result;
    }
    if (engine_->active_ != this) return nullptr;
    return Result(engine_->NextResult());
}

bool ServerStatement::StepWhole() {
    current_ = whole_.get();
    if (++currentRow_ < PQntuples(current_)) return true;
    End();
    return false;
}

bool ServerStatement::Step() {
    row_.reset();
    current_ = nullptr;
    if (state_ == State::Whole) return StepWhole();
    if (state_ == State::Lost) {
        state_ = State::Idle;
        throw EDatabaseError(LostMessage(QString::fromUtf8(PQerrorMessage(engine_->conn_))),
                             TDbErrorCause::Unreachable);
    }
    if (state_ == State::Idle) {
        Start();
        if (state_ == State::Idle) return false; // a statement that gives no rows has run
        if (state_ == State::Whole) return StepWhole();
    }
    Result result = NextResult();
    if (result && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) {
        row_ = std::move(result);
        current_ = row_.get();
        currentRow_ = 0;
        return true;
    }
    End();
    if (!result) return false;
    try {
        engine_->Check(result.get());
    } catch (const ServerEngine::Lost &lost) {
        // Rows were given already: running it again could give them twice.
        throw EDatabaseError(LostMessage(lost.message), TDbErrorCause::Unreachable);
    }
    engine_->Finished(result.get());
    return false;
}

void ServerStatement::End() {
    row_.reset();
    whole_.reset();
    current_ = nullptr;
    if (state_ == State::Whole) state_ = State::Idle;
    if (state_ == State::Reading && engine_->active_ == this) {
        PGconn *conn = engine_->conn_;
        int rows = 0;
        while (PGresult *result = engine_->NextResult()) {
            if (PQresultStatus(result) != PGRES_SINGLE_TUPLE) engine_->Finished(result);
            PQclear(result);
            if (++rows == kRowsBeforeCancel) {
                if (PGcancel *cancel = PQgetCancel(conn)) {
                    char error[256];
                    PQcancel(cancel, error, sizeof error);
                    PQfreeCancel(cancel);
                }
            }
        }
        engine_->active_ = nullptr;
        // Notices that came with the rows: the socket has nothing more to say of them.
        engine_->notices_.Collect();
    }
    for (const Result &result : ahead_)
        if (PQresultStatus(result.get()) != PGRES_SINGLE_TUPLE) engine_->Finished(result.get());
    ahead_.clear();
    if (state_ == State::Reading) state_ = State::Idle;
}

// --- the engine

ServerEngine::ServerEngine(const ConnectionString &connection) : options_(connection.Options()) {
    bool encodingGiven = false;
    for (const auto &[keyword, value] : options_)
        encodingGiven = encodingGiven || keyword == "client_encoding";
    if (!encodingGiven) options_.emplace_back(QByteArray("client_encoding"), QByteArray("UTF8"));
    for (const auto &[keyword, value] : options_) {
        keywords_.push_back(keyword.constData());
        values_.push_back(value.constData());
    }
    keywords_.push_back(nullptr);
    values_.push_back(nullptr);
    patience_ = PatienceOf(connection.Value("tcp_user_timeout"), connection.Value("connect_timeout"));
    conn_ = ConnectPolling(keywords_.data(), values_.data(), patience_);
    if (!conn_) throw EDatabaseError(QStringLiteral("out of memory"));
    try {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
            throw EDatabaseError(message, CauseOfFailedConnection(message, PQconnectionNeedsPassword(conn_)));
        }
        AfterConnect();
    } catch (...) {
        PQfinish(conn_);
        throw;
    }
}

ServerEngine::~ServerEngine() {
    notices_.Stop();
    if (active_) active_->Abandon();
    PQfinish(conn_);
}

void ServerEngine::AfterConnect() {
    PQsetNoticeProcessor(conn_, Quiet, nullptr);
    // Dates are read back in the one layout the data layer parses. A write waits for another
    // connection's lock as long as a file's does, then is refused as locked.
    QStringList setup{QStringLiteral("set datestyle to 'ISO, YMD'"), QStringLiteral("set lock_timeout to '2s'")};
    for (const QString &channel : notices_.Channels())
        setup << QStringLiteral("listen %1").arg(QuoteIdentifier(channel));
    const Result result(Run(setup.join(QLatin1Char(';')).toUtf8()));
    if (!Succeeded(result.get())) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw EDatabaseError(message, PQstatus(conn_) == CONNECTION_OK ? TDbErrorCause::Other
                                                                       : TDbErrorCause::Unreachable);
    }
    UseDeskTimeZone();
    inTransaction_ = false;
    notices_.Watch(conn_);
}

void ServerEngine::Reconnect() {
    notices_.Stop();
    if (active_) {
        active_->Abandon();
        active_ = nullptr;
    }
    if (!ResetPolling(conn_, patience_) || PQstatus(conn_) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw EDatabaseError(message, CauseOfFailedConnection(message, PQconnectionNeedsPassword(conn_)));
    }
    // Statements prepared on the old connection are gone with it.
    ++generation_;
    prepared_.clear();
    AfterConnect();
}

bool ServerEngine::InTransaction() const {
    if (transactionLost_) return true;
    if (PQstatus(conn_) != CONNECTION_OK) return inTransaction_;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) return true;
    return status == PQTRANS_IDLE ? false : inTransaction_;
}

template <typename Call> void ServerEngine::Attempt(const QByteArray &sql, Call &&call) {
    // Asked from an event that came while the connection waits for another statement's answer:
    // that one has the connection, and this one is given up without a word.
    if (ServerWaitInProgress()) throw EAbort();
    SetAside();
    if (transactionLost_)
        throw EDatabaseError(LostMessage(QString::fromUtf8(PQerrorMessage(conn_))),
                             TDbErrorCause::Unreachable);
    // What the server said while nobody listened (it ended the connection) is read first, so
    // that a connection already gone is made again before anything is sent on it.
    if (PQstatus(conn_) == CONNECTION_OK && !active_) PQconsumeInput(conn_);
    const bool inTransaction = InTransaction();
    for (int attempt = 0;; ++attempt) {
        sent_ = silent_ = false;
        try {
            if (PQstatus(conn_) != CONNECTION_OK) {
                if (inTransaction) throw Lost{QString::fromUtf8(PQerrorMessage(conn_))};
                Reconnect();
            }
            call();
            inTransaction_ = InTransaction();
            notices_.Collect();
            return;
        } catch (const Lost &lost) {
            // A write that may have reached the server is not done again: the caller finds out.
            // A commit's lost answer leaves the whole transaction so.
            if (sent_ && !ChangesNothing(sql) && (!inTransaction || EndsWithCommit(sql))) {
                transactionLost_ = false;
                inTransaction_ = false;
                throw EDatabaseError(LostMessage(lost.message), TDbErrorCause::Unconfirmed);
            }
            // Inside a transaction its earlier work is gone with the connection: only the
            // program's rollback ends it.
            if (inTransaction) transactionLost_ = true;
            // A server gone silent is a dead network, not a restart: a new connection would
            // only wait as long again.
            if (inTransaction || attempt > 0 || silent_)
                throw EDatabaseError(LostMessage(lost.message), TDbErrorCause::Unreachable);
        }
    }
}

PGresult *ServerEngine::NextResult() {
    if (!AwaitResult(conn_, patience_)) silent_ = true;
    return PQgetResult(conn_);
}

PGresult *ServerEngine::LastResult() {
    PGresult *last = nullptr;
    while (PGresult *result = NextResult()) {
        PQclear(last);
        last = result;
        // A failed statement ends the string: its error is the answer, as PQexec gives it.
        if (!Succeeded(result) && PQstatus(conn_) == CONNECTION_OK) {
            while (PGresult *rest = NextResult())
                PQclear(rest);
            break;
        }
    }
    return last;
}

PGresult *ServerEngine::Run(const QByteArray &sql) {
    if (!PQsendQuery(conn_, sql.constData())) return nullptr;
    sent_ = true;
    return LastResult();
}

void ServerEngine::SetAside(ServerStatement *except) {
    if (!active_ || active_ == except) return;
    active_->ReadAhead();
    active_ = nullptr;
}

void ServerEngine::Check(PGresult *result) {
    if (result && Succeeded(result)) return;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = QString::fromUtf8(primary ? primary : PQerrorMessage(conn_)).trimmed();
    if (PQstatus(conn_) != CONNECTION_OK) throw Lost{message};
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    throw EDatabaseError(message, CauseOfSqlState(QByteArray(state)));
}

void ServerEngine::Finished(PGresult *result) {
    static const char *const writes[] = {"INSERT", "UPDATE", "DELETE", "MERGE"};
    const QByteArray status(PQcmdStatus(result));
    for (const char *write : writes)
        if (status.startsWith(write)) changes_ = QByteArray(PQcmdTuples(result)).toLongLong();
}

std::shared_ptr<const ServerPrepared> ServerEngine::Prepared(const QByteArray &key) {
    if (const auto it = prepared_.constFind(key); it != prepared_.constEnd()) return it.value();
    auto prepared = PrepareNow(key);
    prepared_.insert(key, prepared);
    return prepared;
}

std::shared_ptr<const ServerPrepared> ServerEngine::PrepareNow(const QByteArray &key) {
    const ServerSql sql = ToServerSql(QString::fromUtf8(key));
    auto prepared = std::make_shared<ServerPrepared>();
    prepared->name = "ruvo_" + QByteArray::number(++serial_);
    prepared->connection = generation_;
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
        const bool hiddenKey = sql.selectsAll && name == QLatin1String("id") && PQftable(shape.get(), c) != 0;
        if (!hiddenKey) prepared->visible.push_back(c);
    }
    return prepared;
}

Statement ServerEngine::Prepare(const QString &sql) {
    const QByteArray key = sql.toUtf8();
    std::shared_ptr<const ServerPrepared> prepared;
    Attempt("select 1", [&] { prepared = Prepared(key); }); // preparing changes nothing
    return Statement(std::make_unique<ServerStatement>(this, key, std::move(prepared)));
}

void ServerEngine::Exec(const QString &sql) {
    const QString text = ToServerSql(sql).text;
    if (IsRollback(text) && (transactionLost_ || PQstatus(conn_) != CONNECTION_OK)) {
        // The server dropped the transaction with the connection.
        transactionLost_ = inTransaction_ = false;
        return;
    }
    try {
        const QByteArray sql = text.toUtf8();
        Attempt(sql, [&] {
            const Result result(Run(sql));
            Check(result.get());
            Finished(result.get());
        });
    } catch (const EDatabaseError &error) {
        if (!IsRollback(text) || error.Cause() != TDbErrorCause::Unreachable) throw;
        transactionLost_ = inTransaction_ = false;
    }
}

bool ServerEngine::TryExec(const QString &sql) {
    try {
        // A lock another connection holds refuses the statements at once rather than waiting.
        Exec(QStringLiteral("begin;set local lock_timeout='1ms';%1;commit").arg(sql));
        return true;
    } catch (const EDatabaseError &) {
        if (InTransaction()) Exec(QStringLiteral("rollback"));
        return false;
    }
}

bool ServerEngine::GivesARow(const char *sql, const std::vector<Variant> &params) {
    Statement stmt = Prepare(QString::fromLatin1(sql));
    stmt.BindAll(params);
    const bool found = stmt.Step();
    stmt.Reset();
    return found;
}

bool ServerEngine::ReadOnly() {
    return GivesARow("select 1 where current_setting('transaction_read_only')='on'", {});
}

bool ServerEngine::HasTable(const QString &name) {
    return GivesARow("select 1 from pg_class where oid=to_regclass(?) and relkind in ('r','p')", {name});
}

bool ServerEngine::HasIndex(const QString &name) {
    return GivesARow("select 1 from pg_class where oid=to_regclass(?) and relkind='i'", {name});
}

std::vector<ColumnInfo> ServerEngine::TableColumns(const QString &table) {
    Statement stmt = Prepare(QStringLiteral(
        "select a.attname,format_type(a.atttypid,a.atttypmod) from pg_attribute a "
        "where a.attrelid=to_regclass(?) and a.attnum>0 and not a.attisdropped and a.attname<>'id' "
        "order by a.attnum"));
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
    notices_.Add(channel, std::move(changed));
    const QByteArray sql = QStringLiteral("listen %1").arg(QuoteIdentifier(channel)).toUtf8();
    Attempt(sql, [&] {
        const Result result(Run(sql));
        Check(result.get());
    });
}

QString ServerEngine::Describe() const {
    return DescribeServer(QString::fromUtf8(PQhost(conn_)), QString::fromUtf8(PQdb(conn_)));
}

} // namespace db_detail
