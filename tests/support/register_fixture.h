#pragma once

#include <QString>
#include <optional>

struct sqlite3;

// Direct access to a register file, beside the program's own connection: writes the
// rows a test starts from and reads back what the program stored. Values are bound.
class RegisterFixture {
  public:
    // Opens the register at `path`, creating it with the program's schema when missing.
    explicit RegisterFixture(const QString &path);
    ~RegisterFixture();
    RegisterFixture(const RegisterFixture &) = delete;
    RegisterFixture &operator=(const RegisterFixture &) = delete;

    // A row whose purchase lies `daysAgo` days before today (none: no date), with its day
    // count as stored before the program's refresh.
    void AddRow(const QString &taxNo, std::optional<int> daysAgo, std::optional<int> dayCount = std::nullopt);
    // Rewrites a row's stored day count, as a save does.
    void SetDayCount(const QString &taxNo, std::optional<int> dayCount);
    // The stored day count; none when empty or when there is no such row.
    std::optional<int> DayCount(const QString &taxNo) const;

    // Holds the file's write lock until Unlock, as another program writing would.
    void Lock();
    void Unlock();

  private:
    void Exec(const char *sql) const;

    sqlite3 *db_ = nullptr;
};
