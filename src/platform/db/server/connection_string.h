#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace db_detail {

// A libpq connection string as the register takes it: "key=value ...", a postgresql:// URI,
// or a bare service name. Passwords are never taken: they belong in libpq's password file or
// service file, where libpq finds them itself.
class ConnectionString {
  public:
    // Throws EDatabaseError for a string libpq cannot read or one that holds a password; the
    // message never repeats the password.
    explicit ConnectionString(const QString &text);

    // The keywords and values to connect with; a connect_timeout of 5 s, keepalives and a TCP
    // user timeout of 15 s unless given, so that an unreachable host or a dead network does
    // not hold the officer for minutes.
    const std::vector<std::pair<QByteArray, QByteArray>> &Options() const { return options_; }
    // "服务器 <host> 上的数据库 <dbname>" as libpq would reach it, from the string, the service
    // file and libpq's environment defaults.
    QString Describe() const;
    // The value the string gives a keyword; empty when it gives none.
    QByteArray Value(const char *keyword) const;

  private:
    std::vector<std::pair<QByteArray, QByteArray>> options_;
};

QString DescribeServer(const QString &host, const QString &database);

} // namespace db_detail
