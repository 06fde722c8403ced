// A program left running over midnight follows the calendar: the clock of the program alone
// is set to the eve (libfaketime), moved to just before midnight once the program shows the
// eve, and the new day's counts, colours and tray icon must come without a restart.
#include "desktop_test.h"
#include "grid_ink.h"
#include "notebook_colour.h"
#include "window_places.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QTime>

namespace {

const QDate kEve(2026, 12, 15);
const QString kCrossing = QStringLiteral("91110000EVE"); // 55 days on the eve, 56 after midnight
const QString kRecent = QStringLiteral("91110000NOW");

qint64 DayNumber(QDate day) {
    return QDate(1899, 12, 30).daysTo(day);
}

// libfaketime as the setup installs it, for whatever architecture this is.
QString FakeTimeLibrary() {
    const QStringList found =
        QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs);
    for (const QString &triplet : found) {
        const QString library = QStringLiteral("/usr/lib/%1/faketime/libfaketime.so.1").arg(triplet);
        if (QFile::exists(library)) return library;
    }
    return {};
}

// Sets the program's clock, through libfaketime's timestamp file, to `at` from now on and
// running. An offset from the real clock, so that it holds from whenever it is read; the file
// is replaced whole, so that it is never read half written.
bool SetClock(const QString &file, const QDateTime &at) {
    const qint64 offset = QDateTime::currentDateTime().secsTo(at);
    QSaveFile clock(file);
    if (!clock.open(QIODevice::WriteOnly)) return false;
    clock.write(QStringLiteral("%1%2\n")
                    .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                    .arg(qAbs(offset))
                    .toLatin1());
    return clock.commit();
}

} // namespace

class DayChangeOnTheDesktop : public DesktopTest {};

TEST_F(DayChangeOnTheDesktop, PastMidnightTheRowTurnsRedAndSoDoesTheTrayWithoutARestart) {
    const QString library = FakeTimeLibrary();
    ASSERT_FALSE(library.isEmpty()) << "libfaketime is missing: scripts/setup installs faketime";
    WriteRows({
        {kCrossing, QStringLiteral("东方机械厂"), std::nullopt, std::nullopt, DayNumber(kEve) - 55, 0,
         QStringLiteral("李四")},
        {kRecent, QStringLiteral("京华商贸"), std::nullopt, std::nullopt, DayNumber(kEve) - 3, 0,
         QStringLiteral("李四")},
    });
    StartTray();

    // The program's clock: noon on the eve while it starts, however long that takes; half a
    // minute before midnight once it has shown the eve. Its timers keep the real monotonic clock.
    const QString clockFile = QDir(session->Home()).filePath(QStringLiteral("faketime"));
    ASSERT_TRUE(SetClock(clockFile, QDateTime(kEve, QTime(12, 0))));
    QProcessEnvironment clock;
    clock.insert(QStringLiteral("LD_PRELOAD"), library);
    clock.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile);
    clock.insert(QStringLiteral("FAKETIME_CACHE_DURATION"), QStringLiteral("1")); // read again each second
    clock.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // Files' times stay real: faked, they made the font caches look stale, and the shared
    // caches rewritten with them slowed the next program's start (as root, system-wide).
    clock.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
    const auto ruvo = Start({}, clock);
    const auto window = ruvo->WaitForWindow();
    ASSERT_TRUE(window) << ruvo->Output().toStdString();
    const auto geometry = WaitForMapped(*window);
    ASSERT_TRUE(geometry);
    const QRect grid = kGridArea.translated(geometry->topLeft());

    // The eve: 55 days, blue text, the blue notebook.
    EXPECT_STREQ(Name(WaitForNotebook(*session, ruvo->Pid(), Notebook::Blue,
                                      ArtifactName(QStringLiteral("eve_icon")))),
                 "blue");
    const auto eve = ReadRegister(folder.Register());
    ASSERT_TRUE(eve && eve->size() == 2u);
    ASSERT_EQ((*eve)[0].gmts, 55);
    const Ink eveInk = TextInk(QImage(session->Screenshot(ArtifactName(QStringLiteral("eve_grid")), grid)));
    EXPECT_GT(eveInk.blue, 0);
    EXPECT_EQ(eveInk.red, 0);

    // Past midnight: 56 days in the register, red text, the red notebook. The program looks at
    // the date at least once a minute, and at midnight.
    ASSERT_TRUE(SetClock(clockFile, QDateTime(kEve, QTime(23, 59, 30))));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto rows = ReadRegister(folder.Register());
            return rows && rows->size() == 2u && (*rows)[0].gmts == 56;
        },
        3 * waitMs))
        << "the day counts did not follow the new day";
    const auto after = ReadRegister(folder.Register());
    ASSERT_TRUE(after && after->size() == 2u);
    EXPECT_EQ((*after)[1].gmts, 4);
    EXPECT_STREQ(Name(WaitForNotebook(*session, ruvo->Pid(), Notebook::Red,
                                      ArtifactName(QStringLiteral("new_day_icon")))),
                 "red");
    Ink newDayInk;
    EXPECT_TRUE(WaitUntil([&] {
        newDayInk = TextInk(QImage(session->Screenshot(ArtifactName(QStringLiteral("new_day_grid")), grid)));
        return newDayInk.red > 0 && newDayInk.blue == 0;
    })) << "red "
        << newDayInk.red << ", blue " << newDayInk.blue;
    EXPECT_TRUE(ruvo->Running()) << "the program was restarted or ended";
}
