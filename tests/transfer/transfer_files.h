#pragma once

#include "db/database.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <ostream>

// Text in the Simplified Chinese code page (GB18030), as spreadsheets save it there.
QByteArray ToGb18030(const QString &text);

// A temporary folder with a register in it and files to import beside it.
class TransferFolder {
  public:
    TransferFolder();
    QString FilePath(const QString &name) const { return dir_.filePath(name); }
    QString WriteFile(const QString &name, const QByteArray &bytes) const;
    TDatabase &Register() { return *register_; }
    // Adds a row; text values are bound, an empty one stored as NULL.
    void AddRow(const QString &taxNo, const QString &name = {}, std::optional<qint64> day = std::nullopt,
                std::optional<qint64> dayCount = std::nullopt);
    // Every row in the order it was written: qysh|qymc|frxm|lxdh|gmrq|gmts|glry, a date as yyyy-MM-dd.
    QStringList Rows();
    void Exec(const QString &sql) { register_->ExecDirect(sql); }

  private:
    QTemporaryDir dir_;
    std::shared_ptr<TDatabase> register_;
};

// Readable failures of text comparisons.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

// Day number of a calendar date.
qint64 DayOf(int year, int month, int day);
