/*
 * Checks, on each engine, what happens when posting a row breaks the unique tax-number index. The
 * fixture installs an OnPostError handler that records the engine's message and answers with
 * whatever action the test has stored in `next`. Abort leaves the row pending with its edits and
 * ends in EAbort, Fail raises the engine's EDatabaseError, and Retry posts again after the handler
 * has changed the row. A second fixture builds the register without the unique index and expects
 * the duplicate to be stored with no message.
 */
#include "engines.h"
#include "temp_register.h"

#include <gtest/gtest.h>

namespace {

const char kListing[] = "select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat";

// The engine's own words for a second tax number.
QString DuplicateRefusal(TEngine engine) {
    // The expected text must match the engine's message exactly, because the tests compare the
    // whole recorded message.
    return engine == TEngine::File
               ? QStringLiteral("UNIQUE constraint failed: dat.qysh")
               : QStringLiteral("duplicate key value violates unique constraint \"dat_qysh\"");
}

// A register holding A1 and A2, its listing open on A2.
class RefusedPost : public OnEachEngine {
  protected:
    // `unique` defaults to true; RegisterWithoutUniqueIndex passes false. The register is built
    // for the engine under test, taken from GetParam.
    explicit RefusedPost(bool unique = true) : reg(GetParam(), unique) {}
    void SetUp() override {
        reg.AddRow(QStringLiteral("A1"), 1);
        reg.AddRow(QStringLiteral("A2"), 1);
        query.RequestLive = true;
        SetStatement(query, QString::fromLatin1(kListing));
        query.Open();
        // Last puts the cursor on A2. Editing it to "a1" in the first case therefore collides with
        // A1.
        query.Last();
        // The handler's answer is the current value of `next`, read when the error occurs. A test
        // picks the action by setting `next` before Post, and the default is daAbort.
        query.OnPostError = [this](TDataSet *, EDatabaseError &e, TDataAction &action) {
            messages << e.Message();
            action = next;
        };
    }
    qint64 Rows(const char *taxNo) {
        return reg.Count(QStringLiteral("select 1 from dat where qysh=?"), {QString::fromLatin1(taxNo)});
    }

    TempRegister reg;
    TQuery query;
    QStringList messages;
    TDataAction next = TDataAction::daAbort;
};

// The edit case changes A2 into "a1" and the append case adds a new "a1". Both are refused because
// A1 already exists and the index ignores letter case.
TEST_P(RefusedPost, AbortLeavesTheRowPendingWithItsChangesAndEndsSilently) {
    struct Case {
        const char *name;
        void (*start)(TQuery &);
        TDataSetState pending;
    } cases[] = {
        {"edit", [](TQuery &q) { q.Edit(); }, TDataSetState::dsEdit},
        {"append", [](TQuery &q) { q.Append(); }, TDataSetState::dsInsert},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        c.start(query);
        query.FieldValues["qysh"] = QStringLiteral("a1"); // the unique index ignores letter case
        query.FieldValues["qymc"] = QStringLiteral("kept");
        EXPECT_THROW(query.Post(), EAbort);
        // Exactly one message shows the handler ran once for this Post.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], DuplicateRefusal(GetParam()));
        EXPECT_EQ(query.State(), c.pending);
        EXPECT_EQ(query.FieldByName("qysh")->AsString(), "a1");
        EXPECT_EQ(query.FieldByName("qymc")->AsString(), "kept");
        // A move posts the modified row first: refused again, the move does not happen.
        EXPECT_THROW(query.First(), EAbort);
        EXPECT_EQ(query.State(), c.pending);
        // Corrected, the same row is written.
        const QString corrected = QStringLiteral("B_%1").arg(QString::fromLatin1(c.name));
        query.FieldValues["qysh"] = corrected;
        query.Post();
        EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qysh=?"), {corrected}), 1);
        EXPECT_EQ(Rows("a1"), 0);
    }
    // Three rows are left: A1, B_edit (formerly A2) and B_append. Neither refused attempt left an
    // extra row behind.
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat")), 3);
}

TEST_P(RefusedPost, FailRaisesTheEnginesErrorAndRetryTriesAgain) {
    // Set before Post so the fixture's handler answers daFail.
    next = TDataAction::daFail;
    query.Append();
    query.FieldValues["qysh"] = QStringLiteral("A1");
    try {
        query.Post();
        ADD_FAILURE() << "posted";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), DuplicateRefusal(GetParam()));
    }
    // A failed post still leaves the appended row in insert state.
    EXPECT_EQ(query.State(), TDataSetState::dsInsert);
    // The replacement handler corrects the row through the dataset it is given and asks for a
    // retry. The same Post call then writes C1.
    query.OnPostError = [&](TDataSet *ds, EDatabaseError &, TDataAction &action) {
        ds->FieldValues["qysh"] = QStringLiteral("C1");
        action = TDataAction::daRetry;
    };
    query.Post();
    EXPECT_EQ(query.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query.FieldByName("qysh")->AsString(), "C1");
    EXPECT_EQ(Rows("C1"), 1);
}

class RegisterWithoutUniqueIndex : public RefusedPost {
  protected:
    // false builds the register without the unique index on qysh.
    RegisterWithoutUniqueIndex() : RefusedPost(false) {}
};

TEST_P(RegisterWithoutUniqueIndex, StoresTheSameTaxNumberTwice) {
    query.Append();
    query.FieldValues["qysh"] = QStringLiteral("A1");
    query.Post();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Rows("A1"), 2);
    // The appended row follows A1 and A2, so it is record 3.
    EXPECT_EQ(query.RecNo(), 3);
}

RUN_ON_EACH_ENGINE(RefusedPost);
RUN_ON_EACH_ENGINE(RegisterWithoutUniqueIndex);

} // namespace
