#pragma once

#include <QString>

// The order in which instances of a program started in a session: a counter file in the
// session's runtime directory, next to the lock file that serialises the starts.
class StartOrder {
  public:
    StartOrder(const QString &runtimeDirectory, const QString &key);

    // Takes the next number. Waits at most a second for a start that holds the lock; a lock
    // left by a process that died is taken over.
    quint64 Take() const;
    // The number the latest start took; 0 before any.
    quint64 Latest() const;

  private:
    QString lockPath_;
    QString counterPath_;
};
