#pragma once

#include "db/database.h"
#include "db/dataset.h"

#include <QStringList>

// A statement's parameter, bound by value (never spliced into the text).
class TParam {
  public:
    explicit TParam(QString name) : name_(std::move(name)) {}
    const QString &Name() const { return name_; }
    void SetAsDate(TDateTime date); // a date value with no time part
    void SetAsString(const QString &text);
    void SetAsInteger(qint64 n);
    void Clear() { value_ = {}; }
    const Variant &Value() const { return value_; }

  private:
    QString name_;
    Variant value_;
};

class TQuery;

// The statement text of a query. Changing it closes the query and rebuilds the
// parameters from the markers (a colon and a name), in order of appearance; a name marked
// twice is one parameter.
class TSQLStrings {
  public:
    explicit TSQLStrings(TQuery *owner) : owner_(owner) {}
    void Clear();
    void Add(const QString &line);
    QString Text() const { return lines_.join(QLatin1Char('\n')); }

  private:
    TQuery *owner_;
    QStringList lines_;
};

class TParams {
  public:
    TParam &operator[](int index) { return params_.at(index); }
    TParam &ParamByName(const QString &name); // throws EDatabaseError when absent
    int Count() const { return int(params_.size()); }
    void Rebuild(const QString &sql);

  private:
    std::vector<TParam> params_;
};

// A statement on the database. A live query (`RequestLive`) is a single-table select
// whose rows are identified by rowid and can be edited, appended and deleted.
class TQuery : public TDataSet {
  public:
    TQuery();
    ~TQuery() override;

    TSQLStrings *SQL = &sql_;
    TParams Params;
    bool RequestLive = false;
    // Null: the default database (DefaultDatabase()).
    TDatabase *Database = nullptr;

    // Runs a statement that returns no rows, on the closed query, with the bound parameters;
    // taken for a write, never sent twice.
    void ExecSQL();
    // The same, unless another program is running this statement on the register at this
    // moment (officers sharing a server register): false then, nothing written, no waiting.
    bool ExecSQLAlone();

  protected:
    std::unique_ptr<db_detail::RowSource> OpenSource() override;

  private:
    friend class TSQLStrings;
    void SqlChanged();
    std::shared_ptr<db_detail::Engine> Connection();
    TSQLStrings sql_{this};
};
