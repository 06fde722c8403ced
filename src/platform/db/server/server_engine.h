#pragma once

#include "db/server/connection_string.h"
#include "db/engine.h"
#include "db/server/server_notices.h"
#include "db/server/server_wait.h"

#include <QHash>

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
// server's SQL, prepared once per connection, and read a row at a time. Every wait on the
// server is bounded (server_wait.h). A connection found lost outside a transaction is made
// again and the statement run once more when that is sure to do no harm: it was never sent,
// or it changes nothing. A write whose answer was lost is refused as Unconfirmed.
class ServerEngine : public Engine {
  public:
    // Connects; throws EDatabaseError (Unreachable, LoginRefused).
    explicit ServerEngine(const ConnectionString &connection);
    ~ServerEngine() override;
    ServerEngine(const ServerEngine &) = delete;
    ServerEngine &operator=(const ServerEngine &) = delete;

    Statement Prepare(const QString &sql) override;
    void Exec(const QString &sql) override;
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
    QString Describe() const override;

  private:
    friend class ServerStatement;
    struct Lost; // the connection went away during a call

    // Runs `call`, which sends `sql`, on a live connection; once more on a new one if it was
    // lost outside a transaction before `sql` was sent, or `sql` changes nothing. Throws
    // EDatabaseError.
    template <typename Call> void Attempt(const QByteArray &sql, Call &&call);
    // The next result of the statement sent, waited for without end only while the server
    // shows signs of life.
    pg_result *NextResult();
    // The last result of all the statement gives (the failure, where one failed).
    pg_result *LastResult();
    // Sends statements without parameters and takes their last result; null when not sent.
    pg_result *Run(const QByteArray &sql);
    void Reconnect();
    bool InTransaction() const;
    // Lets a statement still reading its result keep the rest, so the connection is free.
    void SetAside(ServerStatement *except = nullptr);
    std::shared_ptr<const ServerPrepared> Prepared(const QByteArray &key);
    std::shared_ptr<const ServerPrepared> PrepareNow(const QByteArray &serverSql);
    // Throws for a failed result (Lost when the connection went with it); takes the count of
    // rows written from a finished one.
    void Check(pg_result *result);
    void Finished(pg_result *result);
    // Whether the statement gives a row.
    bool GivesARow(const char *sql, const std::vector<Variant> &params);
    void AfterConnect();
    // The session's dates are the desk's: its time zone set on the server (server_clock.cpp).
    void UseDeskTimeZone();

    std::vector<const char *> keywords_, values_;
    std::vector<std::pair<QByteArray, QByteArray>> options_;
    pg_conn *conn_ = nullptr;
    ServerPatience patience_;
    bool sent_ = false; // the statement of the present attempt went out on the connection
    bool silent_ = false; // the present attempt gave up on a server gone silent
    quint64 generation_ = 1;
    quint64 serial_ = 0;
    qint64 changes_ = 0;
    bool inTransaction_ = false;   // as last seen, for a connection found gone
    bool transactionLost_ = false; // until the program rolls back the transaction the server dropped
    QHash<QByteArray, std::shared_ptr<const ServerPrepared>> prepared_; // by the statement's own text
    ServerStatement *active_ = nullptr; // reading its result off the connection
    ServerNotices notices_;
};

} // namespace db_detail
