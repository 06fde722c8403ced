#pragma once

#include "support/raw_connection.h"

#include <QString>
#include <QStringList>

// The statements the test server runs for the program, read from the server's own log: what
// reaches the server, whichever part of the program sends it. Every statement run in the
// test's database is logged from the program's next connection on.
class StatementLog {
  public:
    StatementLog(RawConnection &admin, const QString &database);

    // From here on.
    void Mark();
    // The statements run since the mark by every connection to the database but the test's own.
    QStringList SinceMark();

  private:
    RawConnection &admin_;
    QString file_;
    qint64 mark_ = 0;
};
