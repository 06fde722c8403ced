#pragma once

#include "db/query.h"
#include "engines.h"
#include "support/permissions_enforced.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

class ServerDatabase;

// A register of its own for one test, installed as the default database while it lives:
// a file in a temporary folder, or a fresh database on the test server.
class TempRegister {
  public:
    explicit TempRegister(TEngine engine, bool uniqueTaxNumbers = true);
    ~TempRegister();

    TEngine Engine() const { return engine_; }
    // The file's path (a file register only).
    QString Path() const { return dir_.filePath(QStringLiteral("dat.sqlite")); }
    // The server database's connection string (a server register only).
    QString Connection() const;
    // A second connection to the same register, as another program has.
    std::shared_ptr<TDatabase> Another() const;
    // Connects again with the right to read the register but not to write it: the file made
    // read-only (to this process too, root or not), or a server role that may only select.
    // Close the listing before and open it again after.
    void MakeReadOnly();
    // Adds a row; a missing date or day count is stored empty.
    void AddRow(const QString &taxNo, std::optional<int> daysAgo = std::nullopt,
                std::optional<int> dayCount = std::nullopt, const QString &name = {});
    // Rows T1 to T<count>, row i bought on day number i.
    void AddNumberedRows(int count);
    // The single value a select gives (the first column of its first row).
    Variant Scalar(const QString &sql, const std::vector<Variant> &params = {});
    qint64 Count(const QString &sql, const std::vector<Variant> &params = {});

  private:
    TEngine engine_;
    QTemporaryDir dir_;
    std::unique_ptr<ServerDatabase> server_;
    std::shared_ptr<TDatabase> database_;
    std::optional<PermissionsEnforced> enforced_;
};

// A live query on the register with a statement set the program's way.
void SetStatement(TQuery &query, const QString &sql);
// The day number of the date `days` days before today.
TDateTime DaysAgo(int days);
