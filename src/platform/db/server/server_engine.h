#pragma once

#include "db/engine.h"
#include "db/server/connection_string.h"
#include "db/server/server_notices.h"
#include "db/server/server_probe.h"
#include "db/server/server_wait.h"

#include <QHash>
#include <QTimer>

struct pg_conn;
struct pg_result;

namespace db_detail {

class ServerStatement;

// A statement prepared on the server, as long as the connection it was prepared on lasts.
struct ServerPrepared {
    QByteArray name;
    int paramCount = 0;
    std::vector<ColumnInfo> columns;
    std::vector<int> visible; // result columns the data layer sees: not the hidden key of a "select *"
    std::vector<unsigned> types;
    quint64 connection = 0; // the connection's generation it belongs to
};

// A register on a PostgreSQL server, through libpq. Statements are rewritten into the
// server's SQL, prepared once per connection, and read a row at a time (server_statement.cpp).
// A wait on the server lasts as long as the server works on the statement; the kernel's
// keepalives and user timeout tell a dead network, and the session's request to end cuts
// any wait short (server_wait.h). A connection found lost is made again (server_reconnect.cpp),
// and a statement sent again on it only where the kind its caller declared allows
// (at_most_once.h): a write whose answer was lost is refused as Unconfirmed.
class ServerEngine : public Engine {
  public:
    // Connects; throws EDatabaseError (Unreachable, LoginRefused).
    explicit ServerEngine(const ConnectionString &connection);
    ~ServerEngine() override;
    ServerEngine(const ServerEngine &) = delete;
    ServerEngine &operator=(const ServerEngine &) = delete;

    Statement Prepare(const QString &sql, TStatementKind kind) override;
    void Exec(const QString &sql, TStatementKind kind) override;
    qint64 Changes() const override { return changes_; }
    bool ReadOnly() override;
    bool TryExec(const QString &sql) override;
    bool RunAlone(const QString &name, const std::function<void()> &run) override; // server_run_alone.cpp
    // A step of a few thousand rows is over in a fraction of a second.
    int RowsPerWriteStep() const override { return 5000; }
    QDateTime Now() override; // server_clock.cpp
    bool HasTable(const QString &name) override;
    bool HasIndex(const QString &name) override;
    std::vector<ColumnInfo> TableColumns(const QString &table) override;
    bool HasRowKey(const QString &table) override;
    bool HasCaseBlindUniqueKey(const QString &table, const QString &column) override;
    void Listen(const QString &channel, RowsChanged changed) override;
    void WhenLost(std::function<void()> lost) override { whenLost_.push_back(std::move(lost)); }
    QString Describe() const override;

  private:
    friend class ServerStatement;
    struct Lost; // the connection went away during a call

    // at_most_once.cpp: runs `call`, which sends a statement of `kind`, on a live connection;
    // once more on a new one where the rule allows. Throws EDatabaseError.
    void Attempt(TStatementKind kind, const std::function<void()> &call);

    // server_statement.cpp: the protocol of one statement on the connection.
    // The next result of the statement sent, waited for as long as the server works on it.
    pg_result *NextResult();
    // The last result of all the statement gives (the failure, where one failed).
    pg_result *LastResult();
    // Sends statements without parameters and takes their last result; null when not sent.
    pg_result *Run(const QByteArray &sql);
    // Lets a statement still reading its result keep the rest, so the connection is free.
    void SetAside(ServerStatement *except = nullptr);
    // Throws for a failed result (Lost when the connection went with it); takes the count of
    // rows written from a finished one.
    void Check(pg_result *result);
    void Finished(pg_result *result);

    // server_reconnect.cpp: the connection made again, and what every connection is set up with.
    // After a new connection every listener reads everything again.
    void Reconnect();
    // The connection the notices come on went while nobody used it: the program is told, and
    // the connection is made again quietly.
    void NoticesLost();
    // Every few seconds while the connection is gone and nothing else uses it: a connection
    // tried without holding the event loop, and made again once the server answers.
    void KeepTrying();
    void RetryQuietly();
    bool Idle() const;
    void AfterConnect();
    bool InTransaction() const;

    std::shared_ptr<const ServerPrepared> Prepared(const QByteArray &key);
    std::shared_ptr<const ServerPrepared> PrepareNow(const QByteArray &serverSql);
    // Whether the statement gives a row.
    bool GivesARow(const char *sql, const std::vector<Variant> &params);
    // The session's dates are the desk's: its time zone set on the server (server_clock.cpp).
    void UseDeskTimeZone();

    std::vector<const char *> keywords_, values_;
    std::vector<std::pair<QByteArray, QByteArray>> options_;
    pg_conn *conn_ = nullptr;
    ServerPatience patience_;
    bool sent_ = false;    // the statement of the present attempt went out on the connection
    bool givenUp_ = false; // the present attempt stopped waiting for an answer
    quint64 generation_ = 1;
    quint64 serial_ = 0;
    qint64 changes_ = 0;
    bool inTransaction_ = false;   // as last seen, for a connection found gone
    bool transactionLost_ = false; // until the program rolls back the transaction the server dropped
    QHash<QByteArray, std::shared_ptr<const ServerPrepared>> prepared_; // by the statement's own text
    ServerStatement *active_ = nullptr; // reading its result off the connection
    ServerNotices notices_;
    std::vector<std::function<void()>> whenLost_;
    ServerProbe probe_;
    QTimer retry_;
};

struct ServerEngine::Lost {
    QString message;
};

} // namespace db_detail
