#pragma once

#include "db/query.h"

#include <QTemporaryDir>
#include <optional>

// A register file in a temporary folder, installed as the default database while it lives.
class TempRegister {
  public:
    explicit TempRegister(bool uniqueTaxNumbers = true);
    ~TempRegister();

    QString Path() const { return dir_.filePath(QStringLiteral("dat.sqlite")); }
    // Adds a row; a missing date or day count is stored empty.
    void AddRow(const QString &taxNo, std::optional<int> daysAgo = std::nullopt,
                std::optional<int> dayCount = std::nullopt, const QString &name = {});
    // The single value a select gives (the first column of its first row).
    Variant Scalar(const QString &sql, const std::vector<Variant> &params = {});
    qint64 Count(const QString &sql, const std::vector<Variant> &params = {});

  private:
    QTemporaryDir dir_;
    std::shared_ptr<TDatabase> database_;
};

// A live query on the register with a statement set the program's way.
void SetStatement(TQuery &query, const QString &sql);
// The day number of the date `days` days before today.
TDateTime DaysAgo(int days);
