/*
 * Checks, on each engine, what one operation does to a live listing left in one of five pending
 * states. The check covers the scroll events it fires, whether the pending row reached the table,
 * and the state and displayed index it ends on. SetUp fills three rows, opens the listing ordered
 * by gmrq, makes the second row current and sets up the pending state. Only then does it attach
 * the scroll handlers, so none of the setup's own moves are recorded. Each Case pairs a pending
 * state with one of the Operation constants and its expected outcome. The single test runs that
 * operation and compares every expectation.
 */
#include "engines.h"
#include "temp_register.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using State = TDataSetState;

// Modified means a field was assigned after Edit or Append; Unmodified means none was.
enum class Pending { Browse, ModifiedEdit, UnmodifiedEdit, ModifiedInsert, UnmodifiedInsert };

const char *Name(Pending p) {
    // Indexed by the enum's value, so the order here must match the declaration of Pending.
    static const char *names[] = {"browse", "modified edit", "unmodified edit", "modified insert",
                                  "unmodified insert"};
    return names[int(p)];
}

struct Operation {
    const char *name;
    std::function<void(TQuery &)> run;
};

// Built once by a lambda because the option set is filled with <<. Being case-insensitive, "a3"
// finds the row stored as A3.
const TLocateOptions kCaseInsensitive = [] {
    TLocateOptions o;
    o << loCaseInsensitive;
    return o;
}();

// Found ends on A3 (index 2). Missing matches nothing, and the table expects only a BeforeScroll
// with the cursor left where the pending row put it.
const Operation kLocateFound{"Locate found",
                             [](TQuery &q) { q.Locate("qysh", QStringLiteral("a3"), kCaseInsensitive); }};
const Operation kLocateMissing{"Locate missing",
                               [](TQuery &q) { q.Locate("qysh", QStringLiteral("zz"), kCaseInsensitive); }};
const Operation kAppend{"Append", [](TQuery &q) { q.Append(); }};
const Operation kEdit{"Edit", [](TQuery &q) { q.Edit(); }};
const Operation kPost{"Post", [](TQuery &q) { q.Post(); }};
const Operation kCancel{"Cancel", [](TQuery &q) { q.Cancel(); }};
const Operation kNext{"Next", [](TQuery &q) { q.Next(); }};
const Operation kPrior{"Prior", [](TQuery &q) { q.Prior(); }};
const Operation kFirst{"First", [](TQuery &q) { q.First(); }};
const Operation kLast{"Last", [](TQuery &q) { q.Last(); }};
// RecNo counts from 1. RecNo=1 is another row, and RecNo=2 is A2, the row made current in SetUp.
const Operation kRecNoOther{"RecNo=1", [](TQuery &q) { q.SetRecNo(1); }};
const Operation kRecNoSame{"RecNo=2", [](TQuery &q) { q.SetRecNo(2); }};
const Operation kClose{"Close", [](TQuery &q) { q.Close(); }};

// `op` refers to one of the namespace-scope Operation constants, which outlive the case table.
struct Case {
    Pending pending;
    const Operation &op;
    const char *events; // B: BeforeScroll, A: AfterScroll, in order
    bool written;       // the pending row reached the table
    State endState;
    // -1 means no row, as for a closed listing.
    int endIndex; // displayed row current at the end (a pending new row stands after the last)
};

// One-letter names keep each row of the case table on a single line.
constexpr State B = State::dsBrowse, E = State::dsEdit, I = State::dsInsert, X = State::dsInactive;
constexpr Pending Br = Pending::Browse, ME = Pending::ModifiedEdit, UE = Pending::UnmodifiedEdit,
                  MI = Pending::ModifiedInsert, UI = Pending::UnmodifiedInsert;

// The listing holds A1, A2, A3; A2 is current when the pending row is set up.
const Case kCases[] = {
    {Br, kLocateFound, "BA", false, B, 2},
    {Br, kLocateMissing, "B", false, B, 1},
    {Br, kAppend, "BA", false, I, 3},
    {Br, kEdit, "", false, E, 1},
    {Br, kPost, "", false, B, 1},
    {Br, kCancel, "", false, B, 1},
    {Br, kNext, "BA", false, B, 2},
    {Br, kPrior, "BA", false, B, 0},
    {Br, kFirst, "BA", false, B, 0},
    {Br, kLast, "BA", false, B, 2},
    {Br, kRecNoOther, "BA", false, B, 0},
    {Br, kRecNoSame, "", false, B, 1},
    {Br, kClose, "", false, X, -1},

    {ME, kLocateFound, "BA", true, B, 2},
    {ME, kLocateMissing, "B", true, B, 1},
    {ME, kAppend, "BA", true, I, 3},
    {ME, kEdit, "", false, E, 1},
    {ME, kPost, "", true, B, 1},
    {ME, kCancel, "", false, B, 1},
    {ME, kNext, "BA", true, B, 2},
    {ME, kPrior, "BA", true, B, 0},
    {ME, kFirst, "BA", true, B, 0},
    {ME, kLast, "BA", true, B, 2},
    {ME, kRecNoOther, "BA", true, B, 0},
    {ME, kRecNoSame, "", true, B, 1},
    {ME, kClose, "", false, X, -1},

    {UE, kLocateFound, "BA", false, B, 2},
    {UE, kLocateMissing, "B", false, B, 1},
    {UE, kAppend, "BA", false, I, 3},
    {UE, kEdit, "", false, E, 1},
    {UE, kPost, "", false, B, 1},
    {UE, kCancel, "", false, B, 1},
    {UE, kNext, "BA", false, B, 2},
    {UE, kPrior, "BA", false, B, 0},
    {UE, kFirst, "BA", false, B, 0},
    {UE, kLast, "BA", false, B, 2},
    {UE, kRecNoOther, "BA", false, B, 0},
    {UE, kRecNoSame, "", false, B, 1},
    {UE, kClose, "", false, X, -1},

    // A posted new row stands after the last row (index 3) until the listing is reopened.
    {MI, kLocateFound, "BA", true, B, 2},
    {MI, kLocateMissing, "B", true, B, 3},
    {MI, kAppend, "BA", true, I, 4},
    {MI, kEdit, "", false, I, 3},
    {MI, kPost, "", true, B, 3},
    {MI, kCancel, "BA", false, B, 1},
    {MI, kNext, "BA", true, B, 3},
    {MI, kPrior, "BA", true, B, 2},
    {MI, kFirst, "BA", true, B, 0},
    {MI, kLast, "BA", true, B, 3},
    {MI, kRecNoOther, "BA", true, B, 0},
    {MI, kRecNoSame, "BA", true, B, 1},
    {MI, kClose, "", false, X, -1},

    // Cancelling a new row fires both scroll events around it.
    {UI, kLocateFound, "BBAA", false, B, 2},
    {UI, kLocateMissing, "BBA", false, B, 1},
    {UI, kAppend, "BABA", false, I, 3},
    {UI, kEdit, "", false, I, 3},
    {UI, kPost, "", true, B, 3},
    {UI, kCancel, "BA", false, B, 1},
    {UI, kNext, "BABA", false, B, 2},
    {UI, kPrior, "BABA", false, B, 0},
    {UI, kFirst, "BABA", false, B, 0},
    {UI, kLast, "BABA", false, B, 2},
    {UI, kRecNoOther, "BABA", false, B, 0},
    {UI, kRecNoSame, "BA", false, B, 1},
    {UI, kClose, "", false, X, -1},
};

// Lets gtest print a failing case as its pending state and operation name instead of raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << Name(c.pending) << ", " << c.op.name;
}

class EventOrder : public CasesOnEachEngine<Case> {
  protected:
    void SetUp() override {
        // The second values are chosen so the listing ordered by gmrq reads A1, A2, A3, as the
        // case table assumes.
        reg.AddRow(QStringLiteral("A1"), 30);
        reg.AddRow(QStringLiteral("A2"), 20);
        reg.AddRow(QStringLiteral("A3"), 10);
        // Live, so Edit and Append are accepted on the listing.
        query.RequestLive = true;
        SetStatement(query,
                     QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by gmrq"));
        query.Open();
        // Makes A2, index 1, current before the pending state is set up.
        query.SetRecNo(2);
        switch (TheCase().pending) {
        case Pending::Browse:
            break;
        case Pending::ModifiedEdit:
            query.Edit();
            // The "X" written here is what Written looks for to tell that an edit reached the
            // table.
            query.FieldValues["qymc"] = QStringLiteral("X");
            break;
        case Pending::UnmodifiedEdit:
            query.Edit();
            break;
        case Pending::ModifiedInsert:
            query.Append();
            // The appended row stands at index 3, after the three stored rows.
            query.FieldValues["qysh"] = QStringLiteral("N1");
            break;
        case Pending::UnmodifiedInsert:
            query.Append();
            break;
        }
        // Attached after the setup moves, so `events` starts empty for the operation under test.
        query.BeforeScroll = [this](TDataSet *) { events += 'B'; };
        query.AfterScroll = [this](TDataSet *) { events += 'A'; };
    }

    // An insert that reached the table changes the row count from 3, for example to 4 after a
    // modified insert is posted. An edit that reached it leaves a row with qymc 'X'.
    bool Written() {
        return reg.Count(QStringLiteral("select 1 from dat")) != 3 ||
               reg.Count(QStringLiteral("select 1 from dat where qymc='X'")) != 0;
    }

    TempRegister reg{EngineOf(GetParam())};
    TQuery query;
    std::string events;
};

TEST_P(EventOrder, PostOrCancelThenScrollEventsThenCursor) {
    const Case &c = TheCase();
    c.op.run(query);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(query.State(), c.endState);
    EXPECT_EQ(query.CurrentIndex(), c.endIndex);
    // The current row's values are compared only when the listing ends browsing on a row; edit,
    // insert and closed endings are skipped.
    if (c.endState == B && c.endIndex >= 0) {
        // Index 3 is the posted new row: N1 after a modified insert, and an empty tax number after
        // an unmodified insert is posted.
        const char *expected[] = {"A1", "A2", "A3", c.pending == MI ? "N1" : ""};
        EXPECT_EQ(query.FieldByName("qysh")->AsString(), QString::fromLatin1(expected[c.endIndex]));
        // RecNo is the 1-based form of the displayed index, for example index 2 gives RecNo 3.
        EXPECT_EQ(query.RecNo(), c.endIndex + 1);
    }
}

// Joins the pending state's name and the operation name into the case's name, such as
// "browse_Next".
std::string CaseName(const Case &c) {
    return std::string(Name(c.pending)) + "_" + c.op.name;
}

RUN_CASES_ON_EACH_ENGINE(EachStateAndOperation, EventOrder, kCases, CaseName);

} // namespace
