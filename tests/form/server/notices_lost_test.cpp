// The connection the change notices come on, lost while the officer does nothing (an
// administrator ends the session, the server restarts): the program says so on the away line,
// connects again by itself, and then reads its listing whole and counts its level again, since
// what colleagues saved in the gap was never said.
#include "server_program.h"

#include <QLabel>

namespace {

class NoticesLost : public ServerProgramTest {
  protected:
    bool AwayLineShown() const {
        const auto *line = form->findChild<QLabel *>(QStringLiteral("AwayLine"));
        return line && line->isVisible();
    }
};

TEST_F(NoticesLost, AColleaguesRowSavedWhileTheListenerWasCutIsShownOnceTheProgramConnectsAgain) {
    ASSERT_NO_FATAL_FAILURE(CreateServerRegister());
    for (const char *taxNo : {"R1", "R2", "R3"})
        AddServerRow(QString::fromLatin1(taxNo), 3);
    ASSERT_NO_FATAL_FAILURE(StartOnServer());
    ASSERT_EQ(form->Query1->RecordCount(), 3);
    ASSERT_EQ(AlertLevel, 1);

    TakeServerAway();
    ASSERT_TRUE(WaitFor([&] { return AwayLineShown(); })) << "an idle program notices the loss";
    AddServerRow(QStringLiteral("R4"), 60); // its notice goes to nobody
    BringServerBack();

    ASSERT_TRUE(WaitFor([&] { return form->Query1->RecordCount() == 4; }))
        << form->Query1->RecordCount() << " rows shown";
    EXPECT_EQ(ServerRows(), 4);
    EXPECT_EQ(AlertLevel, 3) << "the level is counted again with the row";
    EXPECT_TRUE(WaitFor([&] { return !AwayLineShown(); }));
    EXPECT_TRUE(boxes.Texts().empty())
        << "connected again quietly: " << boxes.Texts().join(QLatin1Char('\n')).toStdString();

    // The notices come again on the new connection.
    AddServerRow(QStringLiteral("R5"), 3);
    EXPECT_TRUE(WaitFor([&] { return form->Query1->RecordCount() == 5; }));
}

} // namespace
