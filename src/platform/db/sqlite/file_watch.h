#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace db_detail {

// Another program's change of a register file (the command line, a database tool, a second
// ruvo on a shared folder), noticed by polling a number the engine moves at each commit of
// another connection; the listeners are told from the event loop, never inside a statement.
// Several commits between two looks are one call.
class FileWatch : public QObject {
  public:
    // `version` gives the number, or nothing when it cannot be read now (the file is being
    // written): the next look tries again.
    explicit FileWatch(std::function<std::optional<qint64>()> version);
    ~FileWatch() override;

    void Add(std::function<void()> changed);

    static constexpr int kIntervalMs = 500;

  private:
    void Look();

    std::function<std::optional<qint64>()> version_;
    std::optional<qint64> last_;
    std::vector<std::function<void()>> listeners_;
    QTimer timer_;
};

} // namespace db_detail
