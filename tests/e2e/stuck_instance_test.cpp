// Older instances that cannot answer as usual: one held in its start-up error box, one that
// is stopped; and what the officer typed when an end is asked for.
#include "desktop_test.h"
#include "message_boxes.h"
#include "window_places.h"

#include <QFile>

#include <csignal>

class StuckInstance : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartTray();
    }

    // A viewable window of the instance titled `title`.
    std::optional<XWindow> WaitForViewable(const RuvoInstance &instance, const QString &title) const {
        return WaitForBox(*session, instance.Pid(), 0, title);
    }

    // Exactly one of `instances` runs, the last one.
    void ExpectOnlyTheNewestRuns(const std::vector<RuvoInstance *> &instances) {
        for (size_t i = 0; i + 1 < instances.size(); ++i)
            EXPECT_TRUE(WaitUntil([&] { return !instances[i]->Running(); }))
                << "instance " << i << " still runs: " << instances[i]->Output().toStdString();
        EXPECT_TRUE(instances.back()->Running()) << instances.back()->Output().toStdString();
    }
};

// The register is not a database: every start stops in its error box. Each newer start
// still ends the one before, box and all, and stays itself.
TEST_F(StuckInstance, AnOlderHeldInItsStartUpErrorBoxEndsForEachNewerStart) {
    QFile notARegister(folder.Register());
    ASSERT_TRUE(notARegister.open(QIODevice::WriteOnly));
    notARegister.write("an office memo, not a register\n");
    notARegister.close();

    std::vector<std::unique_ptr<RuvoInstance>> started;
    std::vector<RuvoInstance *> order;
    for (int i = 0; i < 3; ++i) {
        started.push_back(Start());
        order.push_back(started.back().get());
        ASSERT_TRUE(WaitForViewable(*started.back(), QStringLiteral("ruvo")))
            << "no error box: " << started.back()->Output().toStdString();
        if (i == 0) continue;
        EXPECT_EQ(started[i - 1]->WaitForExit(), 0) << started[i - 1]->Output().toStdString();
    }
    ExpectOnlyTheNewestRuns(order);
    EXPECT_TRUE(WaitForViewable(*started.back(), QStringLiteral("ruvo"))) << "the newest lost its box";
    QFile file(folder.Register());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("an office memo, not a register\n")) << "a foreign file was written";
}

// A stopped instance never answers: the newer start ends it and takes its place, icon and all.
TEST_F(StuckInstance, AStoppedOlderIsEndedAndTheNewerTakesItsPlace) {
    WriteRows({});
    const auto stopped = Start();
    ASSERT_TRUE(stopped->WaitForTrayIcon()) << stopped->Output().toStdString();
    ::kill(pid_t(stopped->Pid()), SIGSTOP);

    const auto newer = Start();
    ExpectOnlyTheNewestRuns({stopped.get(), newer.get()});
    EXPECT_TRUE(newer->WaitForWindow()) << newer->Output().toStdString();
    EXPECT_TRUE(newer->WaitForTrayIcon()) << newer->Output().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return session->DockedIcons().size() == 1; })) << "an icon was left behind";

    // It holds the channel: a later start replaces it as usual.
    const auto later = Start();
    EXPECT_EQ(newer->WaitForExit(), 0);
    EXPECT_TRUE(later->WaitForTrayIcon());
}

// How the end is asked for while a name typed into the grid is still in its cell.
enum class EndAskedBy { Signal, NewerStart };

class EndWithATypedName : public StuckInstance, public testing::WithParamInterface<EndAskedBy> {};

TEST_P(EndWithATypedName, StoresItAndEndsWithCodeZero) {
    WriteRows({{QStringLiteral("91110000ABC"), QStringLiteral("京华商贸"), QStringLiteral("张三"),
                std::nullopt, TodayDayNumber() - 3, 3, QStringLiteral("李四")}});
    const auto ruvo = Start();
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window) << ruvo->Output().toStdString();
    const auto geometry = WaitForMapped(*window);
    ASSERT_TRUE(geometry);
    ASSERT_TRUE(ruvo->WaitForTrayIcon());
    const QPoint origin = geometry->topLeft();

    session->Click(origin + kDataEntryFace);
    session->Click(origin + kFirstTaxNoCell);
    session->Key(QStringLiteral("Right"));  // the name column
    session->Key(QStringLiteral("Return")); // its editor, the text selected
    session->Type(QStringLiteral("NEWNAME"));
    session->Screenshot(ArtifactName(QStringLiteral("typed_name")), QRect(origin, kDesignedSize));

    std::unique_ptr<RuvoInstance> newer;
    if (GetParam() == EndAskedBy::Signal)
        ::kill(pid_t(ruvo->Pid()), SIGTERM);
    else
        newer = Start();
    EXPECT_EQ(ruvo->WaitForExit(), 0) << ruvo->Output().toStdString();

    const auto rows = ReadRegister(folder.Register());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().qymc, QStringLiteral("NEWNAME"));
    EXPECT_EQ(rows->front().qysh, QStringLiteral("91110000ABC"));
    if (newer) {
        EXPECT_TRUE(newer->Running());
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndWithATypedName, testing::Values(EndAskedBy::Signal, EndAskedBy::NewerStart),
                         [](const auto &info) {
                             return info.param == EndAskedBy::Signal ? "Signal" : "NewerStart";
                         });
