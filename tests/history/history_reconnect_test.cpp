// A server's session ends with its connection, and the context of the program's changes with
// it: a write that lands on the connection made again is kept as made through what the
// program was doing, not as another program's.
#include "engines.h"
#include "other_program.h"
#include "temp_register.h"

#include "db/query.h"
#include "history/change_context.h"
#include "history/keep_history.h"
#include "register/server_schema.h"
#include "support/failing_proxy.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Where the server ends the program's connection, in an entry save under its context
// followed by a grid edit.
enum class Ended { BeforeTheContext, WithinTheContext, AfterTheSave, AfterTheContext };

struct EndedCase {
    Ended ended;
    const char *name;
};

void PrintTo(const EndedCase &ended, std::ostream *os) {
    *os << ended.name;
}

const EndedCase kEndedCases[] = {
    {Ended::BeforeTheContext, "BeforeTheContext"},
    {Ended::WithinTheContext, "WithinTheContext"},
    {Ended::AfterTheSave, "AfterTheSave"},
    {Ended::AfterTheContext, "AfterTheContext"},
};

class HistoryOnANewConnection : public ::testing::TestWithParam<EndedCase> {
  protected:
    HistoryOnANewConnection() { query.RequestLive = true; }

    void EndConnectionIf(Ended now) {
        if (GetParam().ended != now) return;
        other.Exec(QStringLiteral("select pg_terminate_backend(pid, 5000) from pg_stat_activity "
                                  "where datname=current_database() and pid<>pg_backend_pid()"));
        ++ended;
    }
    // The via and op of each entry, oldest first.
    std::vector<QStringList> Entries() {
        return other.Rows(
            QStringLiteral("select via, coalesce(cast(op as text),'') from dat_history order by id"));
    }

    TempRegister reg{TEngine::Server};
    OtherProgram other{TEngine::Server, reg.Connection()};
    TQuery query;
    int ended = 0;
};

TEST_P(HistoryOnANewConnection, EachWriteIsKeptAsMadeThroughWhatTheProgramWasDoing) {
    reg.AddRow(QStringLiteral("A1"), 3, 3, QStringLiteral("一号"));
    ASSERT_TRUE(HistoryKept(*DefaultDatabase()));
    query.SQL->Add(QStringLiteral("select qysh,qymc,glry from dat"));
    query.Open();
    const std::size_t before = Entries().size();
    qint64 op = 0;
    {
        EndConnectionIf(Ended::BeforeTheContext);
        ChangeContext change(*DefaultDatabase(), ChangeVia::Entry);
        op = change.Op();
        EndConnectionIf(Ended::WithinTheContext);
        query.Edit();
        query.FieldValues["qymc"] = QStringLiteral("新名称");
        query.Post();
        EndConnectionIf(Ended::AfterTheSave); // noticed by the context's own end
    }
    EndConnectionIf(Ended::AfterTheContext);
    query.Edit();
    query.FieldValues["glry"] = QStringLiteral("张三");
    query.Post();

    ASSERT_EQ(ended, 1);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before].join(' ').toStdString(), "entry " + std::to_string(op));
    EXPECT_EQ(entries[before + 1][0].toStdString(), "grid");
    EXPECT_LT(entries[before + 1][1].toLongLong(), 0) << "a grid edit is an operation of its own";
}

INSTANTIATE_TEST_SUITE_P(Server, HistoryOnANewConnection, ::testing::ValuesIn(kEndedCases),
                         [](const ::testing::TestParamInfo<EndedCase> &info) {
                             return std::string(info.param.name);
                         });

// A context begun while the server takes no connection ends all the same: once it is back, the
// grid's edits are the grid's, not an operation that never got through.
TEST(HistoryAfterAnUnreachableContext, TheGridsEditsAreTheGridsOnceTheServerIsBack) {
    TempRegister reg{TEngine::Server};
    OtherProgram other{TEngine::Server, reg.Connection()};
    reg.AddRow(QStringLiteral("A1"), 3, 3, QStringLiteral("一号"));
    FailingProxy proxy{SharedServerPort()};
    const auto throughProxy = MakeServerRegisterDatabase(
        proxy.Connection(other.Scalar(QStringLiteral("select current_database()"))) +
        QStringLiteral(" connect_timeout=2"));
    SetDefaultDatabase(throughProxy);
    ASSERT_TRUE(HistoryKept(*throughProxy));
    TQuery query;
    query.RequestLive = true;
    query.SQL->Add(QStringLiteral("select qysh,qymc,glry from dat"));
    query.Open();
    proxy.Refuse();
    {
        const ChangeContext change(*throughProxy, ChangeVia::Entry);
        TQuery look;
        look.SQL->Add(QStringLiteral("select count(*) from dat"));
        ASSERT_THROW(look.Open(), EDatabaseError) << "the server was still reached";
    }
    proxy.Forward();
    query.Edit();
    query.FieldValues["glry"] = QStringLiteral("张三");
    query.Post();
    const QString last = other.Scalar(QStringLiteral(
        "select via || ' ' || coalesce(cast(op as text),'') from dat_history order by id desc limit 1"));
    EXPECT_TRUE(last.startsWith(QStringLiteral("grid -"))) << last.toStdString();
    SetDefaultDatabase(nullptr);
}

} // namespace
