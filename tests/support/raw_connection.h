#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct pg_conn;

// A libpq connection of its own, as another program on the same server has: sets up
// what a test starts from and reads back what was stored, past the data layer. Values are
// bound ($1, $2...; a null QString is NULL). A failure throws std::runtime_error with the
// server's message.
class RawConnection {
  public:
    explicit RawConnection(const QString &connection);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    void Exec(const QString &sql, const QStringList &params = {});
    // The first column of the first row as text; none when there is no row or it is NULL.
    std::optional<QString> Scalar(const QString &sql, const QStringList &params = {});
    qint64 Count(const QString &sql, const QStringList &params = {});
    // Runs a statement expected to fail and gives its SQLSTATE; empty when it succeeded.
    QString ErrorCode(const QString &sql, const QStringList &params = {});
    // Sends statements (no values) and goes on without waiting for them to finish: the
    // connection is busy until they have.
    void Send(const QString &sql);
    pg_conn *Handle() const { return conn_; }

  private:
    pg_conn *conn_;
};
