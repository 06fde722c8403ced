#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// A TCP proxy of the tests' own between the program and the test server's port on
// 127.0.0.1, which fails as networks and servers do. It runs on a thread of its own, so it
// keeps failing while the program waits on it.
//  - Forward: passes everything both ways (the start).
//  - GoDead: passes nothing more and closes nothing, as a pulled cable or a sleeping VPN;
//    new connections are taken and never answered.
//  - Refuse: closes every connection and refuses new ones, as a stopped server.
//  - LoseNextAnswerTo: passes on the next statement of the kinds named (insert, update,
//    delete, commit; or the beginning of its server text, `select "gmrq" from`) to the server, then closes
//    the program's side instead of passing on the server's answer: the write is done, the program never hears
//    of it.
class FailingProxy {
  public:
    explicit FailingProxy(int serverPort);
    ~FailingProxy();
    FailingProxy(const FailingProxy &) = delete;
    FailingProxy &operator=(const FailingProxy &) = delete;

    // host, port, role and no TLS: a libpq connection string to the proxy without a database.
    QString BaseConnection() const;
    QString Connection(const QString &database) const;

    void Forward();
    void GoDead();
    void Refuse();
    // `thenDead`: the network dies with the answer, before the program can look.
    void LoseNextAnswerTo(const QStringList &kinds, bool thenDead = false);
    // Answers the proxy kept from the program so far.
    int AnswersLost() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The TCP port of the shared test server.
int SharedServerPort();
