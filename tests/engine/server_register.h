#pragma once

#include "db/bulk_statement.h"
#include "db/query.h"
#include "register/server_schema.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <functional>
#include <gtest/gtest.h>

// The cause of the refusal `work` met; Other when it met none.
inline TDbErrorCause CauseOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const EDatabaseError &error) {
        return error.Cause();
    }
    return TDbErrorCause::Other;
}

// A register made by the program on a fresh database of the test server, with a connection
// of another program beside it.
class ServerRegisterTest : public testing::Test {
  protected:
    ServerRegisterTest() {
        register_->Connect();
        SetDefaultDatabase(register_);
    }
    ~ServerRegisterTest() override { SetDefaultDatabase(nullptr); }

    // Ends the register's connection from the server's side, as an administrator or a
    // restart would, and waits until it is gone.
    void EndRegisterConnection() {
        other_.Exec(QStringLiteral("select pg_terminate_backend(pid, 5000) from pg_stat_activity "
                                   "where datname=$1 and pid<>pg_backend_pid()"),
                    {server_.Name()});
    }

    void AddRow(const QString &taxNo) {
        TBulkStatement insert(*register_, QStringLiteral("insert into dat (qysh) values (:qysh)"));
        insert.Bind(0, taxNo);
        insert.Run();
    }

    qint64 Rows() { return other_.Count(QStringLiteral("select qysh from dat")); }

    ServerDatabase server_;
    std::shared_ptr<TDatabase> register_ = MakeServerRegisterDatabase(server_.Connection());
    RawConnection other_{server_.Connection()};
};
