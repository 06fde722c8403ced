#pragma once

#include "program_grid.h"
#include "support/raw_connection.h"
#include "support/shared_server.h"

#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <ostream>

class IdleRefresh;

// Names the register the program chooses, in the environment, while it lives.
class ChosenRegister {
  public:
    explicit ChosenRegister(const QString &connection);
    ~ChosenRegister();
    ChosenRegister(const ChosenRegister &) = delete;
    ChosenRegister &operator=(const ChosenRegister &) = delete;
};

// The program started over a register on the test server, reached through a socket folder
// the test can take away; another officer's program is a connection of its own.
class ServerProgramTest : public ProgramGridTest {
  protected:
    ServerProgramTest();
    ~ServerProgramTest() override;

    // The register's table as the program makes it, before the program starts.
    void CreateServerRegister();
    // A row written by another officer's program; its day count is stored with it.
    void AddServerRow(const QString &taxNo, int daysAgo);
    void StartOnServer();

    // The server out of reach, as when the network goes, and the program's connection lost
    // with it; then back.
    void TakeServerAway();
    void BringServerBack();

    // Lets the event loop run until `done` holds, at most ten seconds.
    static bool WaitFor(const std::function<bool()> &done);
    // Lets the event loop run until the program has heard of a change and held its refresh
    // back for the officer's work: only then does "nothing happened yet" test anything.
    bool WaitForRefreshHeldBack();
    // Lets the event loop run until the refresh the program was asked for has run to its end,
    // and then whatever that refresh left queued.
    bool WaitForRefreshDone();

    // The form's refresh that waits for the officer, once anything has asked for it.
    IdleRefresh *ListingRefresh() const;
    bool RefreshPending() const;

    std::optional<QString> ServerValue(const QString &taxNo, const QString &column);
    qint64 ServerRows();

    ServerDatabase database;
    QTemporaryDir reach; // holds the link to the server's socket folder
    QString connection;  // the program's connection string, through the link
    std::optional<ChosenRegister> chosen;
    std::optional<RawConnection> other;
};

// Readable failures of text comparisons.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

// The folder of the test server's socket.
QString ServerSocketFolder();

// Answers the next file dialog with `path`, as an officer would.
void AnswerFileDialog(const QString &path);
