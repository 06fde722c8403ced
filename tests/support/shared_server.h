#pragma once

#include <QString>
#include <QStringList>

// The connection string (host, port and role, no database) of the test server. Under
// ctest, the one server the run's fixture started for every test (its connection string
// is in a file in the build folder); a test program run on its own starts a private one
// for its lifetime instead.
QString SharedServerConnection();

// A fresh empty database on that server, for one test; dropped with this object, along
// with any connection still open to it.
class ServerDatabase {
  public:
    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    const QString &Name() const { return name_; }
    // Connected as the server's superuser, or as `role`.
    QString Connection(const QString &role = {}) const;
    // A new login role with no rights of its own, dropped with the database; its name.
    QString AddRole();

  private:
    QString name_;
    QStringList roles_;
};
