// A register file changed by another program: the program that has it open is told, from its
// event loop, and its own writes tell it nothing.
#include "db/database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` or the time is up; whether it was done.
bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return done();
}

class FileWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("dat.sqlite"));
        own = std::make_unique<TDatabase>(path);
        own->ExecDirect(QStringLiteral("create table dat(qysh varchar(20))"));
        own->Listen(QStringLiteral("ruvo_dat"), [this](const std::vector<qint64> &keys) {
            ++calls;
            EXPECT_TRUE(keys.empty()) << "a file names no rows: the listener reads it whole";
        });
    }

    int argc = 1;
    char name[5] = "test";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDatabase> own;
    int calls = 0;
};

TEST_F(FileWatchTest, AnotherConnectionsCommitIsToldAndTheProgramsOwnIsNot) {
    own->ExecDirect(QStringLiteral("insert into dat values('OWN')"));
    // Several looks of the watch go by: nothing another program did.
    RunEventsUntil([] { return false; }, 4 * 500);
    EXPECT_EQ(calls, 0);

    TDatabase other(path);
    other.ExecDirect(QStringLiteral("insert into dat values('OTHER')"));
    EXPECT_EQ(calls, 0) << "told from the event loop, never inside a statement";
    EXPECT_TRUE(RunEventsUntil([this] { return calls > 0; }, 10000));

    // An uncommitted change is none; its commit is.
    const int before = calls;
    other.ExecDirect(QStringLiteral("begin; insert into dat values('LATER')"));
    RunEventsUntil([] { return false; }, 4 * 500);
    EXPECT_EQ(calls, before);
    other.ExecDirect(QStringLiteral("commit"));
    EXPECT_TRUE(RunEventsUntil([&] { return calls > before; }, 10000));
}

TEST_F(FileWatchTest, AListenerIsKeptThroughAReconnection) {
    own->Disconnect();
    own->Connect();
    TDatabase other(path);
    other.ExecDirect(QStringLiteral("insert into dat values('OTHER')"));
    EXPECT_TRUE(RunEventsUntil([this] { return calls > 0; }, 10000));
}

} // namespace
