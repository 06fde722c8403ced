#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

struct pg_conn;

namespace db_detail {

// Whether the server can be reached, found without holding the event loop: a connection is
// made step by step from a timer, then closed. A dead network or a server still starting
// costs the officer nothing while it is tried.
class ServerProbe : public QObject {
  public:
    ServerProbe();
    ~ServerProbe() override;
    ServerProbe(const ServerProbe &) = delete;
    ServerProbe &operator=(const ServerProbe &) = delete;

    // `done` runs from the event loop: true once a connection was made, false when it failed
    // or took longer than `giveUpMs`. A probe already under way is left to finish.
    void Start(const char *const *keywords, const char *const *values, int giveUpMs,
               std::function<void(bool reachable)> done);
    bool Running() const { return conn_ != nullptr; }

  private:
    void Step();
    void Finish(bool reachable);

    pg_conn *conn_ = nullptr;
    int status_ = 0; // the last PostgresPollingStatusType
    int giveUpMs_ = 0;
    QElapsedTimer since_;
    QTimer tick_;
    std::function<void(bool)> done_;
};

} // namespace db_detail
