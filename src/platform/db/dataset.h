#pragma once

#include "db/field.h"
#include "sysutils/exceptions.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db_detail {
class RowSource;
}

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TDataAction { daFail, daAbort, daRetry };

enum class TLocateOption { loCaseInsensitive, loPartialKey };
// A set of locate options, written as the program writes it: `opts.Clear(); opts << loCaseInsensitive;`
class TLocateOptions {
  public:
    TLocateOptions &operator<<(TLocateOption o) {
        bits_ |= 1u << int(o);
        return *this;
    }
    void Clear() { bits_ = 0; }
    bool Contains(TLocateOption o) const { return bits_ & (1u << int(o)); }
    bool Empty() const { return bits_ == 0; }

  private:
    unsigned bits_ = 0;
};
inline constexpr TLocateOption loCaseInsensitive = TLocateOption::loCaseInsensitive;
inline constexpr TLocateOption loPartialKey = TLocateOption::loPartialKey;

// Told of what happens to a data set; data-aware controls implement it.
class TDataSetObserver {
  public:
    virtual ~TDataSetObserver() = default;
    virtual void DataSetChanged() {}  // opened, closed, rows added or removed
    virtual void DataSetScrolled() {} // the current row moved
    virtual void RecordChanged() {}   // the current row's values changed
    virtual void StateChanged() {}    // browse / edit / insert / inactive
    // Before a post or a move: write pending editor text into the fields. May throw.
    virtual void UpdateData() {}
};

// A cursor over an ordered listing of rows, with the states, events and conversions the
// program relies on. Rows are read only when they are read, through a bounded cache.
class TDataSet {
  public:
    using TDataSetNotifyEvent = std::function<void(TDataSet *)>;
    using TDataSetErrorEvent = std::function<void(TDataSet *, EDatabaseError &, TDataAction &)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    TDataSetNotifyEvent BeforeScroll;
    TDataSetNotifyEvent AfterScroll;
    TDataSetErrorEvent OnPostError;

    // --- opening
    void Open();
    void Close(); // drops the result and any pending row unwritten; no scroll event
    bool Active() const;
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const;

    // --- rows
    int RecordCount() const; // exact; rows of the open listing (a pending new row not counted)
    int RecNo() const;       // 1-based position of the current row; 0 when there is none
    void SetRecNo(int recNo);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const { return RecordCount() == 0 && State() != TDataSetState::dsInsert; }
    // Another program changed the rows of these keys: each is read again and put in its place
    // in the listing (a row gone leaves it, a new row that belongs comes in, a row whose order
    // changed moves). The current row stays current while it is there; no scroll event. False,
    // and nothing done, when the listing cannot (not a live listing, a pending edit, an order
    // it cannot place by): it is then to be reopened.
    bool RefreshRows(const std::vector<qint64> &keys);
    // Rows read from the engine since opening: what a view really reads of a long listing.
    quint64 RowsRead() const;

    // --- moves; each posts or cancels a pending row first and fires the scroll events
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance); // rows actually moved
    bool Locate(const QString &keyField, const Variant &keyValue, TLocateOptions options);
    // The current row's key in its table (rowid, or the server's id), which tells apart rows
    // whose values are alike. None without a written current row or in a listing without keys.
    std::optional<qint64> RowKey() const;
    // Moves to the row with that key, as Locate moves; false when the listing has none.
    bool LocateKey(qint64 key);

    // --- editing
    void Edit();
    void Append();
    void Post();
    void Cancel();
    void Delete(); // deletes the current row from the table
    bool Modified() const;
    bool CanModify() const; // a live, editable result
    void CheckBrowseMode(); // posts a modified pending row, cancels an unmodified one
    // For an edit whose post may have been written without the answer coming back: reads the
    // row again by its key and, when it holds every value the edit writes, ends the edit as a
    // post does. False with the edit still pending otherwise; EDatabaseError when it cannot read.
    bool EndEditIfStored();

    // --- fields of the active record
    int FieldCount() const;
    TField *Fields(int index) const;
    TField *FindField(const QString &name) const;   // letter case ignored; null if absent
    TField *FieldByName(const QString &name) const; // throws EDatabaseError "Field '%s' not found"

    // FieldValues["qysh"] = text; Variant v = FieldValues["qysh"];
    class FieldValueRef {
      public:
        FieldValueRef(const TDataSet *ds, QString name) : ds_(ds), name_(std::move(name)) {}
        FieldValueRef &operator=(const Variant &value);
        FieldValueRef &operator=(const QString &text) { return *this = Variant(text); }
        FieldValueRef &operator=(TDateTime date) { return *this = Variant(date); }
        FieldValueRef &operator=(int n) { return *this = Variant(qint64(n)); }
        operator Variant() const;
        // Reading as text fails for an empty value ("Could not convert variant of type (Null) into type
        // (String)").
        QString AsText() const;

      private:
        const TDataSet *ds_;
        QString name_;
    };
    struct FieldValuesAccess {
        TDataSet *ds;
        FieldValueRef operator[](const QString &name) const { return {ds, name}; }
    } FieldValues{this};

    // --- for data-aware controls
    void AddObserver(TDataSetObserver *observer);
    void RemoveObserver(TDataSetObserver *observer);
    // Rows a grid shows: the listing plus a pending new row.
    int DisplayRowCount() const;
    // Position (0-based) of the current row among the displayed rows; -1 when none.
    int CurrentIndex() const;
    // While alive, fields read the displayed row `index` instead of the current one.
    class ActiveRecordScope {
      public:
        ActiveRecordScope(TDataSet *ds, int index);
        ~ActiveRecordScope();
        ActiveRecordScope(const ActiveRecordScope &) = delete;
        ActiveRecordScope &operator=(const ActiveRecordScope &) = delete;

      private:
        TDataSet *ds_;
        int saved_;
    };

  protected:
    // What a concrete data set supplies: the listing, the rows' values and the writes.
    virtual std::unique_ptr<db_detail::RowSource> OpenSource();
    // The open rows (null when closed), for data sets that look below the fields.
    db_detail::RowSource *Source() const;

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class TField;

  private:
    void CheckActive() const;
    void CheckCanModify() const;
    void FireBeforeScroll();
    bool AskBeforeScroll(); // fires BeforeScroll; whether the move may go on
    void FireAfterScroll();
    void Notify(void (TDataSetObserver::*event)());
    void UpdateObservers();
    void MoveTo(int position);
    void StartInsert();
    void WriteRow();
    void EndPost();
};
